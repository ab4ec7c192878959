// The feature command: names by text or number, legacy records first,
// platform switches second, and the argument rules of each path.

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <stdexcept>
#include <string>
#include <vector>

#include <fl/i18n/convert.hpp>
#include <foundation/core/except/Exception.hpp>
#include <foundation/feature/IFeature.hpp>
#include <ox/errors.hpp>
#include <ox/matrix.hpp>
#include <services/feature_control.hpp>
#include <services/state/feature_command.hpp>
#include <stringarray/StringArray.hpp>

#include "support/vm.hpp"

using Dunmarrow::services::state::featureFcn;
using testsupport::ActiveVm;

namespace {

// The outcome of one call: the error id ("" when none), its first argument
// as UTF-16 text (when it has one) and the output slots.
struct Outcome {
    std::string error;
    std::u16string errorArg;
    std::vector<matrix::array_ptr> out;
};

// Calls the command with nlhs and the arguments (owned by the caller);
// the slot array has at least one element, as the language passes it.
Outcome call(int nlhs, std::vector<oxArray*> args, bool withSlots = true) {
    // Even with nlhs at 0 there is one slot, and all slots start out null so that an output the
    // command did not write can be recognised.
    std::vector<oxArray*> slots(std::max(nlhs, 1), nullptr);
    Outcome o;
    try {
        // With no arguments the command gets a null pointer and a count of 0. Without withSlots it
        // gets a null slot array, while the local slots still provide the empty entries in the
        // outcome.
        featureFcn(nlhs, withSlots ? slots.data() : nullptr, static_cast<int>(args.size()),
                   args.empty() ? nullptr : args.data());
    } catch (const foundation::core::except::IMsgIDException& e) {
        o.error = e.get_error_id();
        const auto& a = e.get_msg_id().args();
        // errorArg stays empty when the error has no argument or its first one isn't text, so a
        // test that compares it fails on the text instead of throwing here.
        if (!a.empty() && std::holds_alternative<std::u16string>(a[0])) {
            o.errorArg = std::get<std::u16string>(a[0]);
        }
    }
    // Takes ownership of every slot, also after an error, so an array written before the throw is
    // still freed. A slot left null becomes an empty pointer, which the tests read as "no answer".
    for (oxArray* s : slots) {
        o.out.emplace_back(s);
    }
    return o;
}

matrix::array_ptr text(const char* s) {
    return matrix::create(std::string_view(s));
}
matrix::array_ptr num(double v) {
    return matrix::create(v);
}
double valueOf(const Outcome& o) {
    EXPECT_TRUE(o.out.at(0));
    // NaN equals no number, so a missing output also fails the caller's comparison instead of
    // dereferencing a null array.
    return o.out.at(0) ? oxGetScalar(o.out[0].get()) : std::nan("");
}

bool inLegacyLog(const std::string& id) {
    for (const std::string& logged : matrix::detail::legacy_error_log()) {
        if (logged == id) {
            return true;
        }
    }
    return false;
}

// Handlers of the legacy test switches record how they were called.
struct HandlerCall {
    int calls = 0;
    int nlhs = -1;
    int nrhs = -1;
    oxArray** prhs = reinterpret_cast<oxArray**>(1);
    std::string name;
    double firstInput = 0;
};
// Handlers are plain function pointers and can't capture anything, so they report through this
// global. A test assigns {} to it before each call it wants to inspect.
HandlerCall gHandler;
int gCallbackValue = -1;

void recordingHandler(int nlhs, oxArray** plhs, int nrhs, oxArray** prhs) {
    ++gHandler.calls;
    gHandler.nlhs = nlhs;
    gHandler.nrhs = nrhs;
    gHandler.prhs = prhs;
    if (nrhs > 0) {
        gHandler.firstInput = oxGetScalar(prhs[0]);
    }
    // Writes an output only when one is requested. 99 differs from the registered value 0, so a
    // test can tell the handler's answer from a plain read of the switch.
    if (nlhs > 0) {
        plhs[0] = oxCreateDoubleScalar(99);
    }
}
// Leaves its outputs untouched, which lets the tests check what the command does when a requested
// output was not filled.
void lazyHandler(int, oxArray**, int, oxArray**) {}
void namedHandler(const char* name, int, oxArray**, int nrhs, oxArray**) {
    ++gHandler.calls;
    gHandler.name = name;
    gHandler.nrhs = nrhs;
}
void callback(int value) {
    gCallbackValue = value;
}
int gActions = 0;
void action() {
    ++gActions;
}
void throwingCallback(int) {
    throw std::runtime_error("callback failed");
}

}  // namespace

TEST(FcmdFeatureCommand, NoArgumentRaisesCannedErrorTwo) {
    ActiveVm vm;
    const Outcome o = call(1, {});
    EXPECT_EQ(o.error, "ORVANE:ox:notEnoughInputs");
    EXPECT_FALSE(o.out[0]);
}

TEST(FcmdFeatureCommand, NumericFirstArgumentNamesTheSwitchByItsTruncatedValue) {
    ActiveVm vm;
    // Numeric names are looked up as decimal text. The values 5, 7, 9 and 11 are all different, so
    // the number read back tells which of the four switches was found.
    svRegisterFeature("12", 5, nullptr, nullptr);
    svRegisterFeature("0", 7, nullptr, nullptr);
    svRegisterFeature("-2147483648", 9, nullptr, nullptr);
    svRegisterFeature("2147483647", 11, nullptr, nullptr);
    const double inf = std::numeric_limits<double>::infinity();
    struct Case {
        double number;
        double value;
    };
    // 12.9 is cut to 12 and finds 5; -0.5 is cut to 0, without a minus sign, and finds 7.
    // 2147483647.9 still fits an int after the cut and finds 11. NaN, the infinities and numbers
    // out of range on either side all name "-2147483648" and find 9, so 3e9 is not clamped to the
    // largest int. A bare C++ cast would not do, since it is undefined for such values.
    for (const Case& c :
         {Case{12, 5}, Case{12.9, 5}, Case{-0.5, 7}, Case{0.0, 7}, Case{std::nan(""), 9},
          Case{inf, 9}, Case{-inf, 9}, Case{3e9, 9}, Case{-3e9, 9}, Case{2147483648.0, 9},
          Case{-2147483648.9, 9}, Case{2147483647.9, 11}}) {
        SCOPED_TRACE(c.number);
        auto name = num(c.number);
        const Outcome o = call(1, {name.get()});
        EXPECT_EQ(o.error, "");
        EXPECT_EQ(valueOf(o), c.value);
    }
}

TEST(FcmdFeatureCommand, OtherFirstArgumentsAreWrongInput) {
    ActiveVm vm;
    matrix::detail::clear_legacy_error_log();
    // Each entry misses a real, full double scalar in one respect: an integer class, logical, two
    // elements, complex, sparse, or a cell.
    std::vector<matrix::array_ptr> wrong;
    wrong.push_back(matrix::array_ptr(oxCreateNumericMatrix(1, 1, oxINT32_CLASS, oxREAL)));
    wrong.push_back(matrix::array_ptr(oxCreateLogicalScalar(true)));
    wrong.push_back(matrix::array_ptr(oxCreateNumericMatrix(1, 2, oxDOUBLE_CLASS, oxREAL)));
    wrong.push_back(matrix::array_ptr(oxCreateNumericMatrix(1, 1, oxDOUBLE_CLASS, oxCOMPLEX)));
    wrong.push_back(matrix::array_ptr(oxCreateSparse(1, 1, 1, oxREAL)));
    wrong.push_back(matrix::array_ptr(oxCreateCellMatrix(1, 1)));
    for (const auto& arg : wrong) {
        SCOPED_TRACE(oxGetClassName(arg.get()));
        EXPECT_EQ(call(1, {arg.get()}).error, "ORVANE:feature:wrongInput");
    }
    // This error does go through the legacy log, unlike the one for an unknown name, which a later
    // test expects to be absent from it.
    EXPECT_TRUE(inLegacyLog("ORVANE:feature:wrongInput"));
}

TEST(FcmdFeatureCommand, LegacySwitchWithoutHandlerReadsAndSets) {
    ActiveVm vm;
    svRegisterFeature("fcmdPlain", 4, &callback, nullptr);
    auto name = text("FCMDPLAIN");  // any case
    EXPECT_EQ(valueOf(call(1, {name.get()})), 4.0);

    auto three = num(3);
    const Outcome set = call(0, {name.get(), three.get()});
    EXPECT_EQ(set.error, "");
    EXPECT_FALSE(set.out[0]);
    // The value can be read directly from the record, and the change callback was given the same
    // 3.
    EXPECT_EQ(svFindFeatureEntry("fcmdPlain")->value, 3);
    EXPECT_EQ(gCallbackValue, 3);

    auto seven = num(7);
    EXPECT_EQ(call(1, {name.get(), seven.get()}).error, "ORVANE:maxlhs");
    auto four = num(4);
    EXPECT_EQ(call(0, {name.get(), seven.get(), four.get()}).error, "ORVANE:maxrhs");
    // Still 3, so neither refused call stored its 7: the argument counts are checked before
    // anything is written.
    EXPECT_EQ(svFindFeatureEntry("fcmdPlain")->value, 3);
    EXPECT_EQ(call(2, {name.get()}).error, "ORVANE:maxlhs");
}

TEST(FcmdFeatureCommand, ReadWithNoOutputsRequestedStillAnswersIntoTheSlot) {
    ActiveVm vm;
    svRegisterFeature("fcmdAns", 6, nullptr, nullptr);
    auto name = text("fcmdAns");
    EXPECT_EQ(valueOf(call(0, {name.get()})), 6.0);
    // No slots at all: nothing is written, nothing fails.
    EXPECT_EQ(call(0, {name.get()}, false).error, "");
}

TEST(FcmdFeatureCommand, LegacyHandlersGetTheRemainingArguments) {
    ActiveVm vm;
    svRegisterFeature("fcmdHandled", 0, nullptr, &recordingHandler);
    auto name = text("fcmdhandled");
    gHandler = {};
    const Outcome alone = call(1, {name.get()});
    EXPECT_EQ(alone.error, "");
    EXPECT_EQ(gHandler.nrhs, 0);
    // The name is not passed on. When nothing follows it, the handler gets null rather than a
    // pointer past the end of the arguments.
    EXPECT_EQ(gHandler.prhs, nullptr);
    EXPECT_EQ(gHandler.nlhs, 1);
    EXPECT_EQ(valueOf(alone), 99.0);

    auto a = num(8);
    auto b = num(9);
    gHandler = {};
    EXPECT_EQ(call(0, {name.get(), a.get(), b.get()}).error, "");
    // Three arguments went in. The handler sees the two after the name, starting with 8.
    EXPECT_EQ(gHandler.nrhs, 2);
    EXPECT_EQ(gHandler.firstInput, 8.0);
}

TEST(FcmdFeatureCommand, NameTakingHandlerGetsTheRegisteredName) {
    ActiveVm vm;
    svRegisterBuiltin2Feature("fcmdNamedHandler", &namedHandler);
    auto name = text("FCMDNAMEDHANDLER");
    gHandler = {};
    EXPECT_EQ(call(0, {name.get()}).error, "");
    EXPECT_EQ(gHandler.calls, 1);
    // The lookup ignores case, but the handler gets the spelling used at registration, not the one
    // typed in the call.
    EXPECT_EQ(gHandler.name, "fcmdNamedHandler");
    EXPECT_EQ(gHandler.nrhs, 0);
}

TEST(FcmdFeatureCommand, HandlerLeavingARequestedOutputEmptyNamesTheCallAsTyped) {
    ActiveVm vm;
    svRegisterFeature("fcmdLazy", 0, nullptr, &lazyHandler);
    svRegisterFeature("13", 0, nullptr, &lazyHandler);
    matrix::detail::clear_legacy_error_log();
    auto typed = text("FcmdLAZY");
    Outcome o = call(1, {typed.get()});
    EXPECT_EQ(o.error, "ORVANE:unassignedOutputs");
    // The message keeps the typed spelling, not the registered "fcmdLazy".
    EXPECT_EQ(o.errorArg, u"feature FcmdLAZY");
    auto number = num(13.2);
    o = call(1, {number.get()});
    // 13.2 is cut to 13 before the lookup, and the message shows that text rather than the number
    // passed in.
    EXPECT_EQ(o.errorArg, u"feature 13");
    // With no output requested there is nothing to miss.
    EXPECT_EQ(call(0, {typed.get()}).error, "");
}

TEST(FcmdFeatureCommand, EveryCallThatReachesALegacySwitchCountsIt) {
    ActiveVm vm;
    svRegisterFeature("fcmdCounted", 1, nullptr, nullptr);
    // Cleared after registration, so that only the lookups made below are counted.
    services::state::clearFeatureCounts();
    auto name = text("fcmdCounted");
    call(1, {name.get()});
    auto two = num(2);
    call(1, {name.get(), two.get()});  // refused, but looked up
    // The two commands account for two lookups; the svFindFeatureEntry call in this check is the
    // third.
    EXPECT_EQ(svFindFeatureEntry("fcmdCounted")->callCount, 3u);
}

TEST(FcmdFeatureCommand, PlatformSwitchReadsAndSetsThroughSetIntFeature) {
    ActiveVm vm;
    foundation::feature::management::defineFeature("fcmdNewer", 2);
    auto name = text("FCMDNEWER");  // compared without case
    EXPECT_EQ(valueOf(call(1, {name.get()})), 2.0);
    // As with a legacy switch, a read that requests no output still puts its answer in the first
    // slot.
    EXPECT_EQ(valueOf(call(0, {name.get()})), 2.0);

    auto one = num(1);
    auto two = num(2);
    EXPECT_EQ(call(0, {name.get(), one.get()}).error, "");
    EXPECT_EQ(foundation::feature::management::getFeature("fcmdNewer")->get(), 1);
    // These five calls fix the order of the checks. More than one output is refused first, which
    // is why two outputs with three inputs give maxlhs. More than two inputs come next, so one
    // output with three inputs gives maxrhs. Last comes a set that asks for an output.
    EXPECT_EQ(call(1, {name.get(), two.get()}).error, "ORVANE:maxlhs");
    EXPECT_EQ(call(2, {name.get()}).error, "ORVANE:maxlhs");
    EXPECT_EQ(call(0, {name.get(), one.get(), two.get()}).error, "ORVANE:maxrhs");
    EXPECT_EQ(call(1, {name.get(), one.get(), two.get()}).error, "ORVANE:maxrhs");
    EXPECT_EQ(call(2, {name.get(), one.get(), two.get()}).error, "ORVANE:maxlhs");
    // The value is still the 1 set above, so none of the refused calls wrote its argument.
    EXPECT_EQ(foundation::feature::management::getFeature("fcmdNewer")->get(), 1);

    foundation::feature::management::defineFeature(
        "fcmdNewerFixed", 0, foundation::feature::FeatureScope::Process, true);
    auto fixed = text("fcmdNewerFixed");
    const Outcome refused = call(0, {fixed.get(), one.get()});
    EXPECT_EQ(refused.error, "fctrl:fctrlBuiltin:FeatureIsReadOnly");
    EXPECT_EQ(refused.errorArg, u"fcmdNewerFixed");
}

TEST(FcmdFeatureCommand, LegacySwitchHidesAPlatformSwitchOfTheSameName) {
    ActiveVm vm;
    svRegisterFeature("fcmdBoth", 10, nullptr, nullptr);
    foundation::feature::management::defineFeature("fcmdBoth", 20);
    auto name = text("fcmdBoth");
    EXPECT_EQ(valueOf(call(1, {name.get()})), 10.0);
    auto five = num(5);
    call(0, {name.get(), five.get()});
    EXPECT_EQ(svFindFeatureEntry("fcmdBoth")->value, 5);
    // The set changed only the legacy record; the platform switch behind it keeps its 20.
    EXPECT_EQ(foundation::feature::management::getFeature("fcmdBoth")->get(), 20);
}

TEST(FcmdFeatureCommand, UnknownNameIsRaisedWithoutTheLegacyHook) {
    ActiveVm vm;
    matrix::detail::clear_legacy_error_log();
    auto name = text("fcmdNoSuchSwitch");
    const Outcome o = call(1, {name.get()});
    EXPECT_EQ(o.error, "ORVANE:feature:unknownFeature");
    EXPECT_EQ(o.errorArg, u"fcmdNoSuchSwitch");
    EXPECT_FALSE(inLegacyLog("ORVANE:feature:unknownFeature"));
}

// A NUL in the name is part of it: "warningEventsOnly" and more names no
// switch, legacy or platform, and the name raised is the whole one.
TEST(FcmdFeatureCommand, NameWithAnEmbeddedNulNamesNoSwitch) {
    ActiveVm vm;
    foundation::feature::management::defineFeature("fcmdPlatformNul", 4);
    // The length is given because the constructor without it would stop at the NUL: 17 characters,
    // the NUL and 7 more make 25. The second name is 15 characters and a trailing NUL, 16 in all.
    const std::string withNul("warningEventsOnly\0garbage", 25);
    for (const std::string& given : {withNul, std::string("fcmdPlatformNul\0", 16)}) {
        auto name = matrix::create(std::string_view(given));
        auto seven = num(7);
        const Outcome set = call(0, {name.get(), seven.get()});
        EXPECT_EQ(set.error, "ORVANE:feature:unknownFeature");
        // The conversion starts from the std::string and so keeps the NUL. A name cut short on the
        // way to the error would not compare equal.
        EXPECT_EQ(set.errorArg, fl::i18n::to_ustring(given));
        const Outcome read = call(1, {name.get()});
        EXPECT_EQ(read.error, "ORVANE:feature:unknownFeature");
    }
    // Had the lookup stopped at the NUL, the 7 would have been stored in this switch or in the
    // platform one checked next.
    EXPECT_EQ(svIsFeatureEnabled("warningEventsOnly"), 0);
    EXPECT_EQ(foundation::feature::management::getFeature("fcmdPlatformNul")->get(), 4);
}

TEST(FcmdFeatureCommand, StringScalarNamesASwitch) {
    ActiveVm vm;
    svRegisterFeature("fcmdByString", 3, nullptr, nullptr);
    // A string array, not the char array that text() makes; both kinds must be accepted as a name.
    auto name = Dunmarrow::String::createStringArray(u"fcmdByString");
    EXPECT_EQ(valueOf(call(1, {name.get()})), 3.0);
}

TEST(FcmdFeatureCommand, ActionRunsWhenNoHandlerIsSetAndIgnoresTheArguments) {
    ActiveVm vm;
    svRegisterFeature("fcmdAction", 2, &callback, nullptr);
    // Registration takes no action, so the tests set it directly on the record.
    svFindFeatureEntry("fcmdAction")->action = &action;
    svRegisterBuiltin2Feature("fcmdActionNamed", &namedHandler);
    svFindFeatureEntry("fcmdActionNamed")->action = &action;

    gActions = 0;
    gCallbackValue = -1;
    auto name = text("fcmdACTION");
    auto one = num(1);
    auto two = num(2);
    // Three arguments would give maxrhs on a switch with neither handler nor action. With an
    // action those rules don't apply, and the arguments are dropped.
    EXPECT_EQ(call(0, {name.get(), one.get(), two.get()}).error, "");
    EXPECT_EQ(gActions, 1);
    EXPECT_EQ(svFindFeatureEntry("fcmdAction")->value, 2);  // not a set
    EXPECT_EQ(gCallbackValue, -1);

    // An action answers nothing: a requested output is missing.
    const Outcome o = call(1, {name.get()});
    // The action has already run by the time the missing output is reported, so the error does not
    // undo or prevent it.
    EXPECT_EQ(gActions, 2);
    EXPECT_EQ(o.error, "ORVANE:unassignedOutputs");
    EXPECT_EQ(o.errorArg, u"feature fcmdACTION");

    // A name-taking handler comes before the action.
    gHandler = {};
    auto named = text("fcmdActionNamed");
    EXPECT_EQ(call(0, {named.get()}).error, "");
    EXPECT_EQ(gHandler.calls, 1);
    EXPECT_EQ(gActions, 2);
}

TEST(FcmdFeatureCommand, SetValueStaysWhenTheChangeCallbackRaises) {
    ActiveVm vm;
    svRegisterFeature("fcmdThrowingCb", 1, &throwingCallback, nullptr);
    auto name = text("fcmdThrowingCb");
    auto five = num(5);
    oxArray* slots[1] = {nullptr};
    oxArray* args[] = {name.get(), five.get()};
    // Called directly because call() turns only IMsgIDException into an outcome. The exception
    // from the change callback reaches the caller as it is.
    EXPECT_THROW(featureFcn(0, slots, 2, args), std::runtime_error);
    // The new value is stored before the callback runs and is not rolled back when that throws.
    EXPECT_EQ(svFindFeatureEntry("fcmdThrowingCb")->value, 5);
}
