// The paging state, its builtin and the pager's keys.

#include <services/io/text/paging.hpp>

#include <gtest/gtest.h>

#include <capabilities/Capability.hpp>
#include <foundation/feature/IFeature.hpp>
#include <ovutil/capabilities_api/management.hpp>
#include <ovutil/capabilities_api/require.hpp>
#include <services/io/settings/display_settings.hpp>
#include <services/state/input_requester.hpp>
#include <stringarray/StringArray.hpp>

#include "services/io/console/typeahead_detail.hpp"
#include "support/errors.hpp"
#include "support/vm.hpp"

namespace {

using namespace services::io;

// Drives the paging switch, the page length, the line count and the quit and stop flags, both
// directly and through the builtin. Switching paging on needs the interactive command line
// capability, so tests that do it call allowPaging first. The helpers more and moreText run the
// builtin and return the page length it reports, which is the one in force before the call.
// Suspensions sit on top of the switch and hide it without changing it.
void allowPaging() {
    capabilities::CapabilityList list;
    list |= capabilities::Capability::InteractiveCommandLine;
    ovutil::capabilities_api::management::fetchAndStoreClientCapabilities(list);
}

// A null input stands for a call with no arguments. The result is the builtin's single output as a
// number.
double more(const oxArray* input) {
    oxArray* out[1] = {nullptr};
    oxArray* in[1] = {const_cast<oxArray*>(input)};
    // The output is assigned before the input is looked at, also on errors.
    struct Owned {
        // Refers to the output slot itself, so the destructor frees what the builtin put there
        // even if it throws. A copy of the pointer would still be null.
        oxArray*& array;
        ~Owned() { oxDestroyArray(array); }
    } owned{out[0]};
    ioFullMoreFcn(1, out, input ? 1 : 0, in);
    return oxGetScalar(out[0]);
}

double moreText(const char* text) {
    matrix::array_ptr in(oxCreateString(text));
    return more(in.get());
}

TEST(TextPaging, PageLengthFollowsTheWindow) {
    testsupport::ActiveVm vm;
    // The page is the window height less two rows: 25 gives 23. Heights 2 and 1 would give 0 and
    // -1, and both are raised to 1.
    ioSetCustomCommandWindowSize(25, boost::none);
    EXPECT_EQ(getTotalMoreCount(), 23u);
    ioSetCustomCommandWindowSize(2, boost::none);
    EXPECT_EQ(getTotalMoreCount(), 1u);
    ioSetCustomCommandWindowSize(1, boost::none);
    EXPECT_EQ(getTotalMoreCount(), 1u);
}

TEST(TextPaging, SetTotalReturnsTheLengthBeforeAndSwitchesOn) {
    allowPaging();
    EXPECT_FALSE(isMoreOn());
    // Setting the page length must leave the running count alone, so 5 is still there after the
    // change. Switching off then clears it and brings back the default length.
    setMoreCount(5);
    EXPECT_EQ(setTotalMoreCount(40), 23u);
    EXPECT_TRUE(isMoreOn());
    EXPECT_EQ(getTotalMoreCount(), 40u);
    EXPECT_EQ(getMoreCount(), 5u);
    MoreControl(false);
    EXPECT_FALSE(isMoreOn());
    EXPECT_EQ(getTotalMoreCount(), 23u);
    EXPECT_EQ(getMoreCount(), 0u);
}

TEST(TextPaging, TheClientMustHaveTheCapability) {
    // No capability has been stored here. The checks after the three refusals show that they
    // happen before the switch or the page length is touched.
    EXPECT_THROW(MoreControl(true), ovutil::capabilities_api::MissingCapabilityError);
    EXPECT_THROW(setTotalMoreCount(3), ovutil::capabilities_api::MissingCapabilityError);
    EXPECT_THROW(moreText("on"), ovutil::capabilities_api::MissingCapabilityError);
    EXPECT_FALSE(isMoreOn());
    EXPECT_EQ(getTotalMoreCount(), 23u);
    // Switching off needs no capability, so this call must not throw.
    MoreControl(false);
}

TEST(TextPaging, BuiltinWordsAndNumbers) {
    allowPaging();
    // Without an argument the builtin reports the page length and leaves paging off.
    EXPECT_EQ(more(nullptr), 23.0);
    EXPECT_FALSE(isMoreOn());
    EXPECT_EQ(moreText("ON"), 23.0);
    EXPECT_TRUE(isMoreOn());
    matrix::array_ptr ten(oxCreateDoubleScalar(10));
    // Returns the old length, 23, although the new one is already 10 when the call ends. The next
    // call returns that 10.
    EXPECT_EQ(more(ten.get()), 23.0);
    EXPECT_EQ(getTotalMoreCount(), 10u);
    setQPending(true);
    EXPECT_EQ(moreText("Off"), 10.0);
    EXPECT_FALSE(isMoreOn());
    // Switching off also drops a pending quit; otherwise the one set above would be read here.
    EXPECT_FALSE(getQPending());
    EXPECT_EQ(getTotalMoreCount(), 23u);
}

TEST(TextPaging, BuiltinErrors) {
    allowPaging();
    const std::string canned15 = "ORVANE:ox:cannedError";
    // The word is compared with its trailing blank, so it matches neither on nor off.
    EXPECT_EQ(testsupport::errorIdOf([] { moreText("on "); }), canned15);
    for (double bad : {0.0, -3.0}) {
        matrix::array_ptr in(oxCreateDoubleScalar(bad));
        EXPECT_EQ(testsupport::errorIdOf([&] { more(in.get()); }), canned15);
    }
    matrix::array_ptr pair(oxCreateNumericMatrix(1, 2, oxDOUBLE_CLASS, oxREAL));
    EXPECT_EQ(testsupport::errorIdOf([&] { more(pair.get()); }), canned15);
    // None of the refused inputs has switched paging on.
    EXPECT_FALSE(isMoreOn());
    oxArray* out[2] = {nullptr, nullptr};
    oxArray* in[2] = {pair.get(), pair.get()};
    EXPECT_EQ(testsupport::errorIdOf([&] { ioFullMoreFcn(2, out, 0, in); }), "ORVANE:maxlhs");
    EXPECT_EQ(testsupport::errorIdOf([&] { ioFullMoreFcn(0, out, 2, in); }), "ORVANE:maxrhs");
}

TEST(TextPaging, SuspensionsNestPerMachine) {
    testsupport::ActiveVm vm;
    allowPaging();
    MoreControl(true);
    {
        SuspendMoreGuard outer;
        {
            SuspendMoreGuard inner;
            EXPECT_FALSE(isMoreOn());
        }
        // The end of the inner guard takes back only its own suspension, and the outer one still
        // holds.
        EXPECT_FALSE(isMoreOn());
    }
    EXPECT_TRUE(isMoreOn());
    // A resume without a suspension must leave no credit behind. If the depth fell below zero
    // here, the next suspendMore would only bring it back to zero and paging would stay on.
    resumeMore();
    EXPECT_TRUE(isMoreOn());
    suspendMore();
    EXPECT_FALSE(isMoreOn());
    resumeMore();
    EXPECT_TRUE(isMoreOn());
}

TEST(TextPaging, StopPrintingAndQuitAreConsumedByTheirReaders) {
    setStopPrintingFlag(true);
    // getStopPrintingFlag only looks, so it answers true twice. stopPrinting clears the flag as it
    // reads it, and getQPending does the same for quit.
    EXPECT_TRUE(getStopPrintingFlag());
    EXPECT_TRUE(getStopPrintingFlag());
    EXPECT_TRUE(stopPrinting());
    EXPECT_FALSE(stopPrinting());
    setQPending(true);
    EXPECT_TRUE(getQPending());
    EXPECT_FALSE(getQPending());
    setMoreCount(3);
    incrementMoreCount();
    EXPECT_EQ(getMoreCount(), 4u);
    setQPending(true);
    // Resetting the count also drops the pending quit, not just the number of lines.
    resetMoreCount();
    EXPECT_EQ(getMoreCount(), 0u);
    EXPECT_FALSE(getQPending());
}

TEST(TextPaging, PagerKeysReachTheTypeaheadOnlyWhilePaging) {
    testsupport::ActiveVm vm;
    foundation::feature::management::getFeature("js_singlekeypress")->setImpl(1, "test");
    services::prompt::setInputRequester(ovutil::prompt::InputRequester{4});
    // Paging is still off, so this key must be dropped rather than queued for a later prompt.
    moreNextPageFcn();
    EXPECT_EQ(detail::typeAheadCount(), 0u);
    allowPaging();
    MoreControl(true);
    moreNextLineFcn();
    moreNextPageFcn();
    moreQuitFcn();
    std::string keys;
    char c;
    // Takes the queue empty in order: a for the next line, a blank for the next page and Q for
    // quit.
    while (detail::takeTypeAheadChar(c)) {
        keys += c;
    }
    EXPECT_EQ(keys, "a Q");
}

}  // namespace
