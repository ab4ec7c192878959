// The switch-control commands: fctrl's option pairs and language callbacks,
// getFeature, hasFeature and the unknown-name guard.

#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>
#include <string>
#include <vector>

#include <fl/i18n/convert.hpp>
#include <foundation/core/except/Exception.hpp>
#include <foundation/feature/IFeature.hpp>
#include <foundation/usm/Detail.hpp>
#include <ovm/OVM.hpp>
#include <ox/errors.hpp>
#include <ox/matrix.hpp>
#include <services/state/feature_command.hpp>

#include "platform/ovutil/fcmd_interpreter.hpp"
#include "support/vm.hpp"

namespace ff = foundation::feature;
namespace st = Dunmarrow::services::state;

namespace {

// Runs f and returns the id of the IMsgIDException it throws, or "" when it returns normally.
// Other exception types pass through to the test. The text behind arg is written only when the
// error carries an argument, so a string reused over several calls keeps its old text otherwise.
// The first argument must be UTF-16 text, because std::get throws for any other alternative.
template <class F>
std::string errorOf(F&& f, std::u16string* arg = nullptr) {
    try {
        f();
    } catch (const foundation::core::except::IMsgIDException& e) {
        const auto& args = e.get_msg_id().args();
        if (arg && !args.empty()) {
            *arg = std::get<std::u16string>(args[0]);
        }
        return e.get_error_id();
    }
    return "";
}

// Calls fctrl with arrays made from the arguments (owned here).
class Args {
  public:
    Args& text(const char* s) {
        fOwned.push_back(matrix::create(std::string_view(s)));
        return *this;
    }
    Args& num(double v) {
        fOwned.push_back(matrix::create(v));
        return *this;
    }
    Args& handle(const char* function) {
        fOwned.push_back(matrix::array_ptr(oxCreateFunctionHandle(function)));
        return *this;
    }
    Args& array(matrix::array_ptr a) {
        fOwned.push_back(std::move(a));
        return *this;
    }
    // Makes the call with raw pointers to the arrays, in the order they were added. fOwned keeps
    // ownership, so a temporary Args is enough: it lives until the end of the full expression that
    // contains the call. One output slot is passed even when nlhs is 0.
    void fctrl(int nlhs = 0) const {
        std::vector<const oxArray*> in;
        for (const auto& a : fOwned) {
            in.push_back(a.get());
        }
        st::ArrayPtr out[1];
        st::fctrlDefaultImpl(nlhs, out, static_cast<int>(in.size()), in.data());
    }

  private:
    std::vector<matrix::array_ptr> fOwned;
};

// With this switch at 1 an unknown name raises FeatureDoesNotExist instead of being ignored. Some
// tests expect the unguarded behaviour at their start, so the setting must not carry over from one
// test to the next.
void guardOn() {
    ff::management::getFeature("FCtrlBuiltinUnknownFeatureNameError")->setImpl(1, "test");
}

// What the language callback saw: the switch name and its int32 value.
struct Seen {
    std::string name;
    int value;
    // True when the value arrived as an int32 array, so comparing two Seen objects checks the
    // class of the argument as well as its number.
    bool int32;
    friend bool operator==(const Seen&, const Seen&) = default;
};

// The callback adds to calls on the interpreter thread while the test reads from its own, hence
// the mutex. snapshot returns a copy, so a comparison works on stable data after the lock is
// released.
struct Recorder {
    std::mutex mutex;
    std::vector<Seen> calls;
    std::vector<Seen> snapshot() {
        std::lock_guard lock(mutex);
        return calls;
    }
};

void defineRecorder(ovm::OVM& vm, const std::shared_ptr<Recorder>& recorder) {
    // The function holds its own shared_ptr, so the recorder stays alive for as long as the
    // machine keeps the function, even if the test has let go of its copy.
    vm.defineFunction("fcmdCb", [recorder](int nlhs, const std::vector<const oxArray*>& in) {
        EXPECT_EQ(nlhs, 0);
        std::lock_guard lock(recorder->mutex);
        recorder->calls.push_back({fl::i18n::to_string(matrix::get_ustring(in.at(0))),
                                   static_cast<int>(oxGetScalar(in.at(1))),
                                   oxGetClassID(in.at(1)) == oxINT32_CLASS});
        return std::vector<matrix::array_ptr>{};
    });
}

}  // namespace

TEST(FcmdFctrl, OutputsAreRefused) {
    ff::management::defineFeature("fcmdCtl", 0);
    EXPECT_EQ(errorOf([] { Args().text("fcmdCtl").fctrl(1); }), "ORVANE:maxlhs");
}

TEST(FcmdFctrl, MalformedCallsDoNothingAndReportNothing) {
    ff::management::defineFeature("fcmdCtl", 0);
    guardOn();
    auto ctl = ff::management::getFeature("fcmdCtl");
    EXPECT_EQ(errorOf([] { Args().fctrl(); }), "");
    // The guard is on, yet this unknown name raises nothing: a call whose options don't form pairs
    // is dropped before the name is looked up.
    EXPECT_EQ(errorOf([] { Args().text("fcmdUnknown").text("value").fctrl(); }), "");
    EXPECT_EQ(errorOf([] { Args().text("fcmdCtl").text("value").fctrl(); }), "");
    // The pair is complete here, but the first argument is a number, and fctrl takes the switch
    // name only as text.
    EXPECT_EQ(errorOf([] { Args().num(3).text("value").num(4).fctrl(); }), "");
    // Option names are matched exactly and with case. Each of these calls has a name and a full
    // pair, so the option text alone is what makes it do nothing.
    for (const char* option : {"Value", "VALUE", "values", "bogus"}) {
        SCOPED_TRACE(option);
        EXPECT_EQ(errorOf([&] { Args().text("fcmdCtl").text(option).num(4).fctrl(); }), "");
    }
    EXPECT_EQ(errorOf([] { Args().text("fcmdCtl").num(1).num(4).fctrl(); }), "");
    EXPECT_EQ(ctl->get(), 0);
    // The value 0 alone would not show a write of the same value; the write count rules that out
    // too.
    EXPECT_EQ(ctl->getWriteCount(), 0u);
}

TEST(FcmdFctrl, UnknownNameRaisesOnlyUnderTheGuard) {
    EXPECT_EQ(errorOf([] { Args().text("fcmdUnknown").fctrl(); }), "");
    // Without the guard an unknown switch reads as 0, the same answer as a known switch that is
    // off.
    EXPECT_EQ(st::getFeature(u"fcmdUnknown"), 0);
    guardOn();
    std::u16string arg;
    EXPECT_EQ(errorOf([] { Args().text("fcmdUnknown").fctrl(); }, &arg),
              "fctrl:fctrlBuiltin:FeatureDoesNotExist");
    EXPECT_EQ(arg, u"fcmdUnknown");
    EXPECT_EQ(errorOf([] { st::getFeature(u"fcmdUnknown2"); }, &arg),
              "fctrl:fctrlBuiltin:FeatureDoesNotExist");
    EXPECT_EQ(arg, u"fcmdUnknown2");
}

TEST(FcmdFctrl, ValuePairsApplyInOrderAndAlwaysSet) {
    ff::management::defineFeature("fcmdCtl", 0);
    auto ctl = ff::management::getFeature("fcmdCtl");
    std::vector<int> changes;
    // The callback refers to the local vector. The connection is declared after it and so is
    // destroyed first, which disconnects the callback before the vector goes away.
    boost::signals2::scoped_connection c(
        ctl->addCallback([&](const ff::IFeature& f) { changes.push_back(f.get()); }));
    Args().text("fcmdCtl").text("value").num(2).text("value").num(3).fctrl();
    EXPECT_EQ(ctl->get(), 3);
    Args().text("fcmdCtl").text("value").num(3).fctrl();  // unchanged, set all the same
    // The first call has two pairs and reports 2 and then 3, not just the final value. The second
    // call writes 3 over 3 and is reported as well.
    EXPECT_EQ(changes, (std::vector<int>{2, 3, 3}));
    EXPECT_EQ(st::getFeature(u"fcmdCtl"), 3);
}

TEST(FcmdFctrl, ReadOnlySwitchTakesCallbacksButRefusesValues) {
    fcmdtest::InterpreterThread interpreter;
    ff::management::defineFeature("fcmdFixed", 1, ff::FeatureScope::Process, true);
    interpreter.run([] {
        EXPECT_EQ(
            errorOf([] { Args().text("fcmdFixed").text("callback").handle("fcmdCb").fctrl(); }),
            "");
        std::u16string arg;
        // The switch already holds 1, so this pair would change nothing. It is refused all the
        // same: the read-only check does not depend on whether the value differs.
        EXPECT_EQ(errorOf([] { Args().text("fcmdFixed").text("value").num(1).fctrl(); }, &arg),
                  "fctrl:fctrlBuiltin:FeatureIsReadOnly");
        EXPECT_EQ(arg, u"fcmdFixed");
    });
    EXPECT_EQ(ff::management::getFeature("fcmdFixed")->getWriteCount(), 0u);
}

TEST(FcmdFctrl, CallbackRunsOnTheInterpreterWithNameAndValue) {
    fcmdtest::InterpreterThread interpreter;
    auto recorder = std::make_shared<Recorder>();
    defineRecorder(*interpreter.vm(), recorder);
    ff::management::defineFeature("fcmdWatched", 0);
    interpreter.run([&] {
        // A callback attached by a later pair does not see an earlier value pair.
        Args().text("fcmdWatched").text("value").num(1).text("callback").handle("fcmdCb").fctrl();
        EXPECT_TRUE(recorder->snapshot().empty());
        // A change on the attaching machine waits for its callback.
        Args().text("fcmdWatched").text("value").num(4).fctrl();
        EXPECT_EQ(recorder->snapshot(), (std::vector<Seen>{{"fcmdWatched", 4, true}}));
        // Attached twice: called twice.
        Args().text("fcmdWatched").text("callback").handle("fcmdCb").fctrl();
        // This change goes through setIntFeature rather than fctrl and must reach the same
        // callbacks. Two are attached by now, so the value 5 is recorded twice.
        st::setIntFeature(u"fcmdWatched", 5);
    });
    EXPECT_EQ(recorder->snapshot(),
              (std::vector<Seen>{
                  {"fcmdWatched", 4, true}, {"fcmdWatched", 5, true}, {"fcmdWatched", 5, true}}));
}

TEST(FcmdFctrl, ChangeFromAnotherThreadIsHandedToTheInterpreter) {
    fcmdtest::InterpreterThread interpreter;
    auto recorder = std::make_shared<Recorder>();
    defineRecorder(*interpreter.vm(), recorder);
    ff::management::defineFeature("fcmdWatched", 0);
    interpreter.run([] { Args().text("fcmdWatched").text("callback").handle("fcmdCb").fctrl(); });

    // Hold the interpreter busy while this thread changes the switch twice.
    std::mutex m;
    std::condition_variable cv;
    bool release = false;
    auto busy = interpreter.post([&] {
        std::unique_lock lock(m);
        // The predicate covers both a spurious wakeup and a release that is set before this task
        // starts to wait. The task refers to locals of the test, so it must have finished before
        // they are destroyed; busy->get() below waits for that.
        cv.wait(lock, [&] { return release; });
    });
    auto ctl = ff::management::getFeature("fcmdWatched");
    // Neither change may wait for its callback: the interpreter is blocked until release is set
    // further down, so waiting here would hang the test. Each change queues a call of its own, and
    // the two are not merged.
    ctl->setImpl(5, "test");
    ctl->setImpl(6, "test");
    EXPECT_TRUE(recorder->snapshot().empty());  // nothing ran on this thread
    {
        std::lock_guard lock(m);
        // Set under the mutex so that the waiting task can't miss the change between testing the
        // predicate and going to sleep.
        release = true;
    }
    cv.notify_all();
    busy->get();
    interpreter.run([] {});  // the queued callbacks ran before this
    // Each callback reads the value when it runs.
    EXPECT_EQ(recorder->snapshot(),
              (std::vector<Seen>{{"fcmdWatched", 6, true}, {"fcmdWatched", 6, true}}));
}

TEST(FcmdFctrl, CallbackValuesOtherThanOneHandleAreSkipped) {
    fcmdtest::InterpreterThread interpreter;
    auto recorder = std::make_shared<Recorder>();
    defineRecorder(*interpreter.vm(), recorder);
    ff::management::defineFeature("fcmdWatched", 0);
    interpreter.run([&] {
        auto cell = matrix::array_ptr(oxCreateCellMatrix(1, 1));
        // The handle inside the cell is a valid one, so this case shows that a cell is not
        // unwrapped. The next two pass the function's name as text and a number.
        oxSetCell(cell.get(), 0, oxCreateFunctionHandle("fcmdCb"));
        Args().text("fcmdWatched").text("callback").array(std::move(cell)).fctrl();
        Args().text("fcmdWatched").text("callback").text("fcmdCb").fctrl();
        Args().text("fcmdWatched").text("callback").num(1).fctrl();
        // Changing the value from 0 to 1 would call fcmdCb if any of the three pairs had attached
        // it, which gives the empty record below its meaning.
        st::setIntFeature(u"fcmdWatched", 1);
    });
    EXPECT_TRUE(recorder->snapshot().empty());
}

TEST(FcmdFctrl, WithoutAMachineNoCallbackIsAttached) {
    ff::management::defineFeature("fcmdWatched", 0);
    // No interpreter thread exists in this test, so the callback pair has no machine to attach to.
    // It is skipped without an error, and the value pair after it still applies.
    Args().text("fcmdWatched").text("callback").handle("fcmdCb").text("value").num(2).fctrl();
    EXPECT_EQ(ff::management::getFeature("fcmdWatched")->get(), 2);
}

TEST(FcmdFctrl, CallbacksEndWithTheirWorkspace) {
    ff::management::defineFeature("fcmdWatched", 0);
    // A weak pointer, so that the test itself doesn't keep the machine alive and expired() tells
    // whether anything else still does.
    std::weak_ptr<ovm::OVM> machine;
    {
        fcmdtest::InterpreterThread interpreter;
        machine = interpreter.vm();
        interpreter.run(
            [] { Args().text("fcmdWatched").text("callback").handle("fcmdCb").fctrl(); });
    }
    // The callback record held the machine; disconnected, it let it go.
    EXPECT_TRUE(machine.expired());
    // Changing the switch after its machine is gone must not reach the old callback.
    EXPECT_NO_THROW(ff::management::getFeature("fcmdWatched")->setImpl(3, "test"));
}

TEST(FcmdFctrl, HasFeatureAsksThePlatform) {
    ff::management::defineFeature("fcmdPresent", 0);
    EXPECT_TRUE(st::hasFeature(u"fcmdPresent"));
    // An absent name is an ordinary false here, not an error; only a call with no arguments, as
    // below, is rejected.
    EXPECT_FALSE(st::hasFeature(u"fcmdAbsent"));
    EXPECT_EQ(errorOf([] { st::hasFeatureDefaultImpl(0, nullptr, 0, nullptr); }),
              "fctrl:fctrlBuiltin:HasFeatureInvalidArgs");
}

TEST(FcmdFctrl, ErrorsAreThrownWithoutTheLegacyHook) {
    ff::management::defineFeature("fcmdFixed", 1, ff::FeatureScope::Process, true);
    guardOn();
    // Earlier calls may have left entries in the log. Clearing it makes the final check speak only
    // for the errors raised in this test, which cover reading, setting and fctrl for an unknown
    // name, both ways to set a read-only switch, and the argument check of hasFeature.
    matrix::detail::clear_legacy_error_log();
    EXPECT_EQ(errorOf([] { Args().text("fcmdUnknown").fctrl(); }),
              "fctrl:fctrlBuiltin:FeatureDoesNotExist");
    EXPECT_EQ(errorOf([] { st::getFeature(u"fcmdUnknown"); }),
              "fctrl:fctrlBuiltin:FeatureDoesNotExist");
    EXPECT_EQ(errorOf([] { st::setIntFeature(u"fcmdUnknown", 1); }),
              "fctrl:fctrlBuiltin:FeatureDoesNotExist");
    EXPECT_EQ(errorOf([] { Args().text("fcmdFixed").text("value").num(2).fctrl(); }),
              "fctrl:fctrlBuiltin:FeatureIsReadOnly");
    EXPECT_EQ(errorOf([] { st::setIntFeature(u"fcmdFixed", 2); }),
              "fctrl:fctrlBuiltin:FeatureIsReadOnly");
    EXPECT_EQ(errorOf([] { st::hasFeatureDefaultImpl(0, nullptr, 0, nullptr); }),
              "fctrl:fctrlBuiltin:HasFeatureInvalidArgs");
    EXPECT_TRUE(matrix::detail::legacy_error_log().empty());
}
