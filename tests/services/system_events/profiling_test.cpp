// Redraw profiling: sections, the report, the results and the switches.

#include <services/system_events/profiling.hpp>

#include <string>
#include <thread>

#include <gtest/gtest.h>

#include <services/feature_control.hpp>

#include "services/system_events/profiling_detail.hpp"
#include "support/vm.hpp"

namespace {

using services::system_events::WSPPEInstrumentation;
using services::system_events::WSPPEIScopeGuard;
using Id = WSPPEInstrumentation;

// The report goes to standard output, so it is captured and returned as text. Each capture must be
// closed by the matching Get call before another can start.
std::string report() {
    testing::internal::CaptureStdout();
    services::system_events::detail::profileReport(0);
    return testing::internal::GetCapturedStdout();
}

// Calls the results function with one output slot and reads the three fields in the order total,
// wait, update. The values are copied out as doubles before the array's owner goes out of scope,
// so callers hold no pointer into it.
std::vector<double> results() {
    oxArray* out[1] = {nullptr};
    services::system_events::detail::profileResults(0, out, 0, nullptr);
    matrix::array_ptr r(out[0]);
    EXPECT_EQ(oxGetNumberOfFields(r.get()), 3);
    EXPECT_STREQ(oxGetFieldNameByNumber(r.get(), 0), "total");
    EXPECT_STREQ(oxGetFieldNameByNumber(r.get(), 1), "wait");
    EXPECT_STREQ(oxGetFieldNameByNumber(r.get(), 2), "update");
    return {oxGetScalar(oxGetFieldByNumber(r.get(), 0, 0)),
            oxGetScalar(oxGetFieldByNumber(r.get(), 0, 1)),
            oxGetScalar(oxGetFieldByNumber(r.get(), 0, 2))};
}

TEST(RedrawProfiling, OffUntilEnabledNothingReportedResultsZero) {
    testsupport::ActiveVm vm;
    { WSPPEIScopeGuard guard(Id::DRAWNOW, false); }
    // A guard made while profiling is off leaves no trace, not even a call.
    EXPECT_EQ(WSPPEInstrumentation::getInstance().calls(Id::DRAWNOW), 0);
    EXPECT_EQ(report(), "");
    EXPECT_EQ(results(), (std::vector<double>{0, 0, 0}));
}

TEST(RedrawProfiling, SwitchesAppearAtTheFirstGuard) {
    testsupport::ActiveVm vm;
    EXPECT_FALSE(svIsFeatureRegistered("WSPPEProfileEnable"));
    // Fetching the instance is not enough to register the switches. The first guard does it, even
    // though profiling is still off.
    WSPPEInstrumentation::getInstance();
    EXPECT_FALSE(svIsFeatureRegistered("WSPPEProfileEnable"));
    { WSPPEIScopeGuard guard(Id::DRAWNOW, false); }
    for (const char* name :
         {"WSPPEProfileClear", "WSPPEProfileReport", "WSPPEProfileEnable", "WSPPEProfileResults"}) {
        EXPECT_TRUE(svIsFeatureRegistered(name)) << name;
    }
}

TEST(RedrawProfiling, ReportLinesByteForByte) {
    testsupport::ActiveVm vm;
    // The first guard, with true, counts a call without timing it, so its line has blanks where
    // the seconds would stand.
    services::system_events::detail::profileEnable(1);
    { WSPPEIScopeGuard counted(Id::DRAWNOW, true); }
    {
        WSPPEIScopeGuard outer(Id::DRAWNOW_CALLBACKS, false);
        // The same section opened inside itself adds neither a second call nor its time twice: the
        // report must show one call.
        WSPPEIScopeGuard inner(Id::DRAWNOW_CALLBACKS, false);
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    const std::string text = report();
    // Names are right-aligned in 40 columns: 33 spaces and the 7 letters of "drawnow". The 20
    // blanks after the colon cover 9 for the seconds, 2 for " s" and 9 of padding before the
    // count.
    const std::string head = "\nTime spent in drawnow:\n" + std::string(33, ' ') +
                             "drawnow: " + std::string(20, ' ') + "1 calls\n";
    ASSERT_EQ(text.substr(0, head.size()), head);
    const std::string rest = text.substr(head.size());
    // "drawnow - callbacks" right-aligned in 40 columns, seconds "%9lf s".
    EXPECT_EQ(rest.substr(0, 42), std::string(21, ' ') + "drawnow - callbacks: ");
    EXPECT_EQ(rest.substr(42 + 9), " s         1 calls\n");
    const double s = WSPPEInstrumentation::getInstance().seconds(Id::DRAWNOW_CALLBACKS);
    EXPECT_GE(s, 0.002);
    // The measured time differs on each run, so the expected text is formatted from the recorded
    // value and compared exactly.
    char seconds[32];
    std::snprintf(seconds, sizeof seconds, "%9lf", s);
    EXPECT_EQ(rest.substr(42, 9), seconds);
    // Callbacks feed no field.
    EXPECT_EQ(results(), (std::vector<double>{0, 0, 0}));
}

TEST(RedrawProfiling, ResultsSumTheirSections) {
    testsupport::ActiveVm vm;
    WSPPEInstrumentation& p = WSPPEInstrumentation::getInstance();
    p.setEnabled(true);
    // One section is chosen for each result field. The sleep gives each of them a time above zero,
    // so a mix-up between fields would show.
    for (Id::ID id : {Id::DRAWNOW_EXPOSE, Id::DRAWNOW_WAIT, Id::DRAWNOW_UPDATE_ONLY}) {
        WSPPEIScopeGuard guard(id, false);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    const std::vector<double> r = results();
    // The total equals the expose section alone, so the wait and update-only times are not added
    // into it.
    EXPECT_DOUBLE_EQ(r[0], p.seconds(Id::DRAWNOW_EXPOSE));
    EXPECT_DOUBLE_EQ(r[1], p.seconds(Id::DRAWNOW_WAIT));
    EXPECT_DOUBLE_EQ(r[2], p.seconds(Id::DRAWNOW_UPDATE_ONLY));
    EXPECT_GT(r[0], 0.0);
}

TEST(RedrawProfiling, ClearWhileOpenAndDisableWhileOpen) {
    testsupport::ActiveVm vm;
    WSPPEInstrumentation& p = WSPPEInstrumentation::getInstance();
    services::system_events::detail::profileEnable(1);
    {
        WSPPEIScopeGuard guard(Id::DRAWNOW, false);
        // Clearing while the guard is open also discards the open section: closing it later adds
        // neither a call nor time.
        services::system_events::detail::profileClear(0);
    }
    EXPECT_EQ(p.calls(Id::DRAWNOW), 0);
    EXPECT_EQ(p.seconds(Id::DRAWNOW), 0.0);
    {
        WSPPEIScopeGuard guard(Id::DRAWNOW, false);
        // Disabling affects only guards opened afterwards. This one was opened while profiling was
        // on, so it still records its call and its time when it closes.
        services::system_events::detail::profileEnable(0);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    EXPECT_EQ(p.calls(Id::DRAWNOW), 1);
    EXPECT_GT(p.seconds(Id::DRAWNOW), 0.0);
}

TEST(RedrawProfiling, EnableMinusOneSetsDebugUntilTheReport) {
    testsupport::ActiveVm vm;
    WSPPEInstrumentation& p = WSPPEInstrumentation::getInstance();
    // Any later report would lose the debug setting, since printing one resets it. Profiling
    // itself stays enabled.
    services::system_events::detail::profileEnable(-1);
    EXPECT_TRUE(p.isEnabled());
    EXPECT_TRUE(p.isDebug());
    report();
    EXPECT_FALSE(p.isDebug());
    EXPECT_TRUE(p.isEnabled());
}

}  // namespace
