// Switch queries, call counts, the listing and the builtins over them.

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <iostream>
#include <sstream>
#include <map>
#include <string>

#include <fl/i18n/convert.hpp>
#include <foundation/core/except/Exception.hpp>
#include <ox/errors.hpp>
#include <ox/matrix.hpp>
#include <foundation/feature/IFeature.hpp>
#include <services/feature_control.hpp>

#include "support/errors.hpp"
#include "support/vm.hpp"

using testsupport::ActiveVm;
using testsupport::errorIdOf;
using testsupport::ScopedEnv;

namespace {

// The tests register switches, read them, and compare what the list, count, clear and print
// functions report, both as direct calls and in the builtin form that takes output and input
// counts. Registered names outlast a test, so each test picks names of its own, while values and
// counts live in the active machine and start fresh with each ActiveVm. Listing and printing
// depend on KQE_INSTALL at the moment of the call, so a ScopedEnv must still be alive when they
// run. The empty functions here serve as non-null pointers to register.
void aBuiltin(int, oxArray**, int, oxArray**) {}
void aCallback(int) {}
void aNameBuiltin(const char*, int, oxArray**, int, oxArray**) {}

// The four numeric columns of one listing row; the name is the key of the map. rowsOf fills this
// by position, so the members must stay in column order.
struct Row {
    double value, hasCallback, hasBuiltin, callCount;
};

// Checks the column layout, then indexes the rows by name. Two rows with the same name would
// collapse into one entry, which a caller can detect by comparing the size of the map with that of
// the list.
std::map<std::string, Row> rowsOf(const matrix::typed_row_vector<matrix::structure>& list) {
    EXPECT_EQ(list.numberOfFields(), 5);
    const char* expected[] = {"name", "value", "has_callback", "has_builtin", "call_count"};
    for (int f = 0; f < 5; ++f) {
        EXPECT_STREQ(list.fieldName(f), expected[f]);
    }
    std::map<std::string, Row> rows;
    for (std::size_t i = 0; i < list.size(); ++i) {
        rows[fl::i18n::to_string(matrix::get_ustring(list.get(i, 0)))] = {
            oxGetScalar(list.get(i, 1)), oxGetScalar(list.get(i, 2)), oxGetScalar(list.get(i, 3)),
            oxGetScalar(list.get(i, 4))};
    }
    return rows;
}

TEST(FeatureQueries, InternalSwitchesFollowKqeInstallOnEveryCall) {
    {
        ScopedEnv unset("KQE_INSTALL", nullptr);
        EXPECT_FALSE(svInternalFeaturesEnabled());
    }
    {
        // An empty value counts the same as an unset variable.
        ScopedEnv empty("KQE_INSTALL", "");
        EXPECT_FALSE(svInternalFeaturesEnabled());
    }
    {
        // The text is not read as a number or a flag: "0" is not empty, so it enables the
        // switches.
        ScopedEnv set("KQE_INSTALL", "0");
        EXPECT_TRUE(svInternalFeaturesEnabled());
    }
}

TEST(FeatureQueries, ListingIsEmptyWithFieldsUnlessEnabled) {
    ActiveVm vm;
    // With a switch registered, an empty listing can come from the environment but not from an
    // empty table.
    svRegisterFeature("listedOnlyWhenEnabled", 1, nullptr, nullptr);
    for (const char* value : {(const char*)nullptr, ""}) {
        ScopedEnv env("KQE_INSTALL", value);
        auto list = services::state::svListFeatures();
        ASSERT_TRUE(list);
        EXPECT_EQ(list->size(), 0u);
        // The empty listing is 1-by-0, not 0-by-0, and rowsOf still finds its five fields.
        EXPECT_EQ(oxGetM(list->array()), 1u);
        EXPECT_EQ(rowsOf(*list).size(), 0u);
    }
}

TEST(FeatureQueries, ListingShowsEveryLegacyAndPlatformSwitch) {
    ActiveVm vm;
    ScopedEnv env("KQE_INSTALL", "1");
    svRegisterFeature("diagnosticLogListed", 2, aCallback, aBuiltin);
    svRegisterFeature("plainListed", 0, nullptr, nullptr);
    svRegisterBuiltin2Feature("nameTakingListed", aNameBuiltin);
    foundation::feature::management::defineFeature("PlatformListed", 4);
    svIsFeatureEnabled("plainListed");
    svIsFeatureEnabled("plainListed");
    auto platform = foundation::feature::management::getFeature("PlatformListed");
    // One read and one write here, plus the read made by the listing, give the count of 3 expected
    // below.
    platform->get();
    platform->setImpl(5, "test");

    auto list = services::state::svListFeatures();
    auto rows = rowsOf(*list);
    ASSERT_EQ(rows.count("diagnosticLogListed"), 1u);  // the name as registered
    // The count is asserted first because operator[] would insert a zero row for a missing name.
    // The reference stays valid while later lookups use the map, since std::map insertions do not
    // move elements.
    const Row& diag = rows["diagnosticLogListed"];
    EXPECT_EQ(diag.value, 2);
    EXPECT_EQ(diag.hasCallback, 1);
    EXPECT_EQ(diag.hasBuiltin, 1);
    EXPECT_EQ(diag.callCount, 0);  // the listing does not count
    EXPECT_EQ(rows["plainListed"].callCount, 2);
    EXPECT_EQ(rows["plainListed"].hasCallback, 0);
    // A builtin that takes the name is kept in a separate field of the record, so this column
    // stays 0 for it.
    EXPECT_EQ(rows["nameTakingListed"].hasBuiltin, 0);
    // This test does not register the switch; it is there from load.
    EXPECT_EQ(rows.count("warningEventsOnly"), 1u);
    ASSERT_EQ(rows.count("PlatformListed"), 1u);
    // The value is read before the count, so the listing's own read is in it.
    EXPECT_EQ(rows["PlatformListed"].value, 5);
    EXPECT_EQ(rows["PlatformListed"].callCount, 3);
    EXPECT_EQ(rows["PlatformListed"].hasBuiltin, 0);
    EXPECT_EQ(list->size(), rows.size());  // every row filled, each name once
}

TEST(FeatureQueries, CallCountsAfterClearingStartAtOne) {
    ActiveVm vm;
    svRegisterFeature("counted", 1, nullptr, nullptr);
    svRegisterFeature("neverLookedUp", 1, nullptr, nullptr);
    svIsFeatureEnabled("counted");
    svIsFeatureEnabled("counted");
    services::state::clearFeatureCounts();
    // Asking for the count is itself a lookup: cleared to 0, the count goes to 1 here. The next
    // call finds the same record under other case and gets 2.
    EXPECT_EQ(services::state::featureCallCount(u"counted"), 1.0);
    EXPECT_EQ(services::state::featureCallCount(u"COUNTED"), 2.0);
    // A switch with no earlier lookup gives the same 1, so the result cannot tell it from one that
    // was just cleared.
    EXPECT_EQ(services::state::featureCallCount(u"neverLookedUp"), 1.0);
    EXPECT_EQ(svFindFeatureEntry("counted")->value, 1);  // values stay
}

TEST(FeatureQueries, CallCountOfPlatformSwitchIsReadsPlusWrites) {
    ActiveVm vm;
    foundation::feature::management::defineFeature("PlatformCounted", 0);
    auto f = foundation::feature::management::getFeature("PlatformCounted");
    f->get();
    f->get();
    f->setImpl(1, "test");
    // Two reads and one write make 3. The name is matched without regard to case, and unlike a
    // legacy switch, asking adds nothing.
    EXPECT_EQ(services::state::featureCallCount(u"platformcounted"), 3.0);
    EXPECT_EQ(services::state::featureCallCount(u"PlatformCounted"), 3.0);  // not raised
}

TEST(FeatureQueries, CallCountOfUnknownNameIsAnError) {
    ActiveVm vm;
    // The log outlives a single test, so it is emptied to leave just the error raised below.
    matrix::detail::clear_legacy_error_log();
    try {
        services::state::featureCallCount(u"noSuch\u00e9");
        // FAIL returns from the test, so reaching it does not run the handler or the checks after
        // it.
        FAIL();
    } catch (const foundation::core::except::IMsgIDException& e) {
        EXPECT_EQ(e.get_error_id(), "ORVANE:feature:unknownFeature");
        // The argument is UTF-16 text and keeps the non-ASCII letter as it was passed.
        EXPECT_EQ(std::get<std::u16string>(e.get_msg_id().args().at(0)), u"noSuch\u00e9");
    }
    EXPECT_EQ(matrix::detail::legacy_error_log(),
              std::vector<std::string>{"ORVANE:feature:unknownFeature"});
}

TEST(FeatureQueries, BuiltinsCheckArgumentsInOrder) {
    ActiveVm vm;
    using services::state::ArrayPtr;
    auto one = matrix::create(1.0);
    const oxArray* args[] = {one.get(), one.get()};
    ArrayPtr out[2];
    // An empty id means that the call is expected to raise nothing.
    struct Case {
        const char* what;
        std::function<void()> call;
        const char* id;
    };
    // The first case breaks both limits, with two outputs and two inputs, and reports maxlhs:
    // outputs are checked before inputs. The fourth has acceptable counts and still ends in an
    // error of its own.
    const Case cases[] = {
        {"count: two outputs first", [&] { services::state::featureCallCount(2, out, 2, args); },
         "ORVANE:maxlhs"},
        {"count: two inputs", [&] { services::state::featureCallCount(1, out, 2, args); },
         "ORVANE:maxrhs"},
        {"count: no input", [&] { services::state::featureCallCount(1, out, 0, args); },
         "ORVANE:minrhs"},
        {"count: always refused", [&] { services::state::featureCallCount(1, out, 1, args); },
         "ORVANE:feature:FeatureCallCount"},
        {"clear: an output", [&] { services::state::clearFeatureCounts(1, out, 0, args); },
         "ORVANE:maxlhs"},
        {"clear: an input", [&] { services::state::clearFeatureCounts(0, out, 1, args); },
         "ORVANE:maxrhs"},
        {"clear: fine", [&] { services::state::clearFeatureCounts(0, out, 0, args); }, ""},
        {"list: two outputs", [&] { services::state::svListFeatures(2, out, 0, args); },
         "ORVANE:maxlhs"},
        {"list: an input", [&] { services::state::svListFeatures(1, out, 1, args); },
         "ORVANE:maxrhs"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(errorIdOf(c.call), c.id);
    }
}

TEST(FeatureQueries, ListBuiltinReplacesItsOutput) {
    ActiveVm vm;
    ScopedEnv env("KQE_INSTALL", "1");
    using services::state::ArrayPtr;
    // The slot starts with the number 7, so finding a struct in it afterwards proves that the old
    // value was replaced.
    ArrayPtr out[1] = {matrix::create(7.0)};
    services::state::svListFeatures(1, out, 0, nullptr);
    ASSERT_TRUE(out[0]);
    EXPECT_TRUE(oxIsStruct(out[0].get()));
    // At least one column is certain because warningEventsOnly is registered at load; other tests
    // may have added more.
    EXPECT_GE(oxGetN(out[0].get()), 1u);
}

}  // namespace

namespace {

// The flush pushes text still buffered in std::cout into the capture before it is read; without it
// the result could be short or empty.
std::string printedCounts() {
    testing::internal::CaptureStdout();
    services::state::printFeatureCounts(0, nullptr, 0, nullptr);
    std::cout.flush();
    return testing::internal::GetCapturedStdout();
}

TEST(FeatureQueries, PrintedCountsUseFoldedKeysThenPlatformSwitches) {
    // No machine: the text goes to standard output.
    svRegisterFeature("diagnosticLogPrinted", 0, nullptr, nullptr);
    foundation::feature::management::defineFeature("PrintedPlatform", 0);
    // Both spellings reach one record, here in the fallback table, so a single line with the
    // folded key and a count of 2 is expected.
    svIsFeatureEnabled("diagnosticLogPrinted");
    svIsFeatureEnabled("DIAGNOSTICLOGPRINTED");
    {
        ScopedEnv env("KQE_INSTALL", nullptr);
        EXPECT_EQ(printedCounts(), "");
    }
    ScopedEnv env("KQE_INSTALL", "1");
    const std::string text = printedCounts();
    std::vector<std::string> lines;
    std::istringstream in(text);
    // getline drops each newline and yields no extra empty line for the final one, so the last
    // element is the last line printed.
    for (std::string l; std::getline(in, l);) {
        lines.push_back(l);
    }
    // This must stop the test on empty text, since back() on an empty string is undefined.
    ASSERT_FALSE(text.empty());
    EXPECT_EQ(text.back(), '\n');
    EXPECT_NE(std::find(lines.begin(), lines.end(), "diagnosticlogprinted=2"), lines.end());
    // The 0 relies on no earlier code in the process having looked this switch up without a
    // machine.
    EXPECT_NE(std::find(lines.begin(), lines.end(), "warningeventsonly=0"), lines.end());
    // Platform switches come last, in their order, under their own names.
    const auto platform = foundation::feature::management::getAllFeatures();
    ASSERT_GE(lines.size(), platform.size());
    // The count is 0 because printing does not read the switch's value first, as the listing does.
    EXPECT_EQ(lines.back(), "PrintedPlatform=0");
}

// Nothing here sets up a machine or KQE_INSTALL, so the refusals must not depend on either.
TEST(FeatureQueries, PrintBuiltinTakesNoArguments) {
    auto one = matrix::create(1.0);
    const oxArray* args[] = {one.get()};
    services::state::ArrayPtr out[1];
    EXPECT_EQ(errorIdOf([&] { services::state::printFeatureCounts(1, out, 0, args); }),
              "ORVANE:maxlhs");
    EXPECT_EQ(errorIdOf([&] { services::state::printFeatureCounts(0, out, 1, args); }),
              "ORVANE:maxrhs");
}

}  // namespace
