// Sleeping and waiting while events are processed, on a clock of the test's.

#include <services/system_events/PpeCondition.hpp>

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <services/io/text/host_hooks.hpp>
#include <services/system_events/redraw_hooks.hpp>

#include "services/system_events/clock.hpp"
#include "support/vm.hpp"

namespace {

using services::system_events::PpeCondition;
using Ms = PpeCondition::Milliseconds;

// Shared by the tests and never set back, so they may rely only on differences from its current
// value.
std::chrono::steady_clock::time_point gNow{std::chrono::hours(1)};
std::chrono::steady_clock::time_point fakeNow() {
    return gNow;
}
void advance(double ms) {
    // The cast turns fractional milliseconds into whole clock ticks, so 0.5 ms moves the clock by
    // 500 microseconds.
    gNow += std::chrono::duration_cast<std::chrono::steady_clock::duration>(Ms(ms));
}

std::vector<std::string> gLog;

// Its timed wait spends the time it is given on the test clock.
class TestCondition : public PpeCondition {
  public:
    void notify_all() override {}
    bool wakeEarly = false;
    using PpeCondition::convertToSeconds;
    using PpeCondition::setSleepDeadline;

  protected:
    // Returns at once without blocking. The duration is logged in microseconds so that parts of a
    // millisecond stay visible: 0.5 ms gives "wait 500us". The clock moves by the full duration
    // even when wakeEarly reports an early wake-up.
    bool timed_wait_impl(const Ms& ms, const boost::optional<InputSource>&) override {
        gLog.push_back("wait " + std::to_string(static_cast<long long>(ms.count() * 1000)) + "us");
        advance(ms.count());
        return wakeEarly;
    }
};

bool gWork = false;
// Number of runs that finish before one throws. At 0 the next run throws and the count stays at 0;
// from -1 it only counts further down, so no run throws.
int gInterruptAfter = -1;
bool runDuringPause(boost::optional<std::size_t> value) {
    // An empty argument would be logged as "run 0", which keeps it apart from the 1 that the sleep
    // passes.
    gLog.push_back("run " + std::to_string(value.value_or(0)));
    // Each run costs 10 ms of test time, and the sleep has to take that off what is left.
    advance(10);
    if (gInterruptAfter == 0) {
        throw Dunmarrow::System::InterruptException();
    }
    --gInterruptAfter;
    return gWork;
}

class Sleeping : public testing::Test {
  protected:
    // The machine is a member and so exists before SetUp, which lets the commit hook be registered
    // on it. The globals are reset here because they outlive each test.
    void SetUp() override {
        services::system_events::detail::setClock(&fakeNow);
        gLog.clear();
        gWork = false;
        gInterruptAfter = -1;
        sysq::addCommitDatabaseUpdateHook(
            [](bool flag) { gLog.push_back(flag ? "commit true" : "commit false"); });
    }
    void TearDown() override { services::system_events::detail::setClock(nullptr); }
    testsupport::ActiveVm fVm;
    TestCondition fCondition;
};

TEST_F(Sleeping, ZeroWithAFunctionRunsItOnceAndCommits) {
    fCondition.setRunDuringPauseFunc(&runDuringPause);
    fCondition.sleep(Ms(0), boost::none);
    EXPECT_EQ(gLog, (std::vector<std::string>{"run 1", "commit false"}));
}

TEST_F(Sleeping, ZeroWithoutAFunctionOnlyTestsTheEnd) {
    // A negative duration is treated like zero. With no function registered there is neither a
    // wait nor a commit, since either would have left an entry in the log.
    fCondition.sleep(Ms(-5), boost::none);
    EXPECT_TRUE(gLog.empty());
}

TEST_F(Sleeping, PassAWaitsOneMillisecondPassBTheRest) {
    fCondition.setRunDuringPauseFunc(&runDuringPause);
    fCondition.sleep(Ms(500), boost::none);
    // The function took 10 ms, the slice 1 ms: 489 ms remain for pass B.
    EXPECT_EQ(gLog,
              (std::vector<std::string>{"run 1", "commit false", "wait 1000us", "wait 489000us"}));
}

TEST_F(Sleeping, WorkKeepsTheSleepInPassA) {
    gWork = true;
    fCondition.setRunDuringPauseFunc(&runDuringPause);
    // Each run reports work, so no wait slice follows it and only the 10 ms per run are spent:
    // after three runs the 30 ms are used up and pass B has nothing left to wait for.
    fCondition.sleep(Ms(30), boost::none);
    EXPECT_EQ(gLog, (std::vector<std::string>{"run 1", "commit false", "run 1", "commit false",
                                              "run 1", "commit false"}));
}

TEST_F(Sleeping, StopEndsAfterTheFirstPassA) {
    int asked = 0;
    // The predicate is true the first time it is asked, yet one slice has already been waited, so
    // it is asked after pass A. The remaining 499 ms are dropped.
    fCondition.sleep(Ms(500), boost::none, std::function<bool()>([&] { return ++asked > 0; }));
    EXPECT_EQ(gLog, (std::vector<std::string>{"wait 1000us"}));
    // An explicitly passed empty predicate is still called, unlike leaving the argument out.
    EXPECT_THROW(fCondition.sleep(Ms(500), boost::none, std::function<bool()>()),
                 std::bad_function_call);
}

TEST_F(Sleeping, LessThanAMillisecondLeftWaitsZero) {
    // The slice in pass A is cut to whole milliseconds, so half a millisecond gives a wait of
    // zero. Pass B then waits for the exact remainder of 500 microseconds.
    fCondition.sleep(Ms(0.5), boost::none);
    EXPECT_EQ(gLog, (std::vector<std::string>{"wait 0us", "wait 500us"}));
}

TEST_F(Sleeping, InterruptWithTheCallersModeOffComesBackPending) {
    gInterruptAfter = 0;
    fCondition.setRunDuringPauseFunc(&runDuringPause);
    // With the mode off the exception is caught inside sleep and turned into the pending flag, so
    // the caller can still notice the interrupt later.
    EXPECT_NO_THROW(fCondition.sleep(Ms(500), boost::none));
    EXPECT_TRUE(utIsInterruptPending());
    // Cleared so that the flag does not reach later tests.
    utSetInterruptPending(false);
    EXPECT_EQ(utInterruptMode::current(), utInterruptMode::off);
}

TEST_F(Sleeping, InterruptWithTheCallersModeOnReachesTheCaller) {
    gInterruptAfter = 0;
    fCondition.setRunDuringPauseFunc(&runDuringPause);
    utInterruptMode on(utInterruptMode::on);
    EXPECT_THROW(fCondition.sleep(Ms(500), boost::none), Dunmarrow::System::InterruptException);
    // The interrupt is delivered once, either as the exception or as the flag, but not as both.
    EXPECT_FALSE(utIsInterruptPending());
}

bool otherFunction(boost::optional<std::size_t>) {
    gLog.push_back("other");
    return false;
}

TEST_F(Sleeping, TheFirstRegistrationPerConditionWins) {
    fCondition.setRunDuringPauseFunc(&runDuringPause);
    fCondition.setRunDuringPauseFunc(&otherFunction);
    fCondition.sleep(Ms(0), boost::none);
    // The second registration on the same condition left the first function in place.
    EXPECT_EQ(gLog.front(), "run 1");
    // Process-wide, the function of the last condition to register is used.
    TestCondition second;
    second.setRunDuringPauseFunc(&otherFunction);
    gLog.clear();
    services::svWS_ExecuteDuringPauseOnWindows();
    EXPECT_EQ(gLog, (std::vector<std::string>{"other", "commit false"}));
}

TEST_F(Sleeping, WaitReturnsWhenWokenOrInterrupted) {
    // An early wake-up ends the wait after one slice of a second.
    fCondition.wakeEarly = true;
    fCondition.wait(boost::none);
    EXPECT_EQ(gLog, (std::vector<std::string>{"wait 1000000us"}));
    fCondition.wakeEarly = false;
    gLog.clear();
    // A flag set beforehand does not skip the wait: one slice is logged, and only then does the
    // call return, leaving the flag set for the caller.
    utSetInterruptPending(true);
    fCondition.wait(boost::none);
    EXPECT_EQ(gLog, (std::vector<std::string>{"wait 1000000us"}));
    EXPECT_TRUE(utIsInterruptPending());
    utSetInterruptPending(false);
}

TEST_F(Sleeping, RemainingDurationAndDeadlines) {
    // Without a deadline the result is empty, which differs from a deadline that has passed, where
    // it is 0.
    EXPECT_FALSE(fCondition.getRemainingSleepDuration());
    // Deadlines are given in nanoseconds since the clock's epoch, while the remainder comes back
    // in milliseconds: 2.5e6 ns ahead reads as 2.5.
    const double nowNs = static_cast<double>(
        std::chrono::duration_cast<std::chrono::nanoseconds>(gNow.time_since_epoch()).count());
    fCondition.setSleepDeadline(nowNs + 2.5e6);
    EXPECT_DOUBLE_EQ(fCondition.getRemainingSleepDuration()->count(), 2.5);
    fCondition.setSleepDeadline(nowNs - 1e6);
    EXPECT_DOUBLE_EQ(fCondition.getRemainingSleepDuration()->count(), 0.0);
    // The deadline is turned into a duration measured on the test clock, so 3 ms ahead is logged
    // as 3000us.
    fCondition.timed_wait_until(gNow + std::chrono::milliseconds(3), boost::none);
    fCondition.timed_wait(std::chrono::seconds(2), boost::none);
    EXPECT_EQ(gLog, (std::vector<std::string>{"wait 3000us", "wait 2000000us"}));
}

TEST(SleepingConvert, Seconds) {
    using boost::posix_time::hours;
    using boost::posix_time::microseconds;
    using boost::posix_time::minutes;
    using boost::posix_time::time_duration;
    // Positive infinity returns the second argument unchanged, even when it is negative. For
    // finite durations that argument is an upper limit: three hours are 10800 s and come back as
    // 60.
    EXPECT_EQ(TestCondition::convertToSeconds(time_duration(boost::posix_time::pos_infin), -3.0),
              -3.0);
    EXPECT_DOUBLE_EQ(TestCondition::convertToSeconds(minutes(90) + microseconds(20), 10000),
                     5400.00002);
    EXPECT_EQ(TestCondition::convertToSeconds(hours(3), 60), 60.0);
    EXPECT_EQ(TestCondition::convertToSeconds(time_duration(0, 0, 0), 60), 0.0);
    // Negative durations and not_a_date_time both give 0, so a caller does not get a negative wait
    // from them.
    EXPECT_EQ(TestCondition::convertToSeconds(-minutes(1), 60), 0.0);
    EXPECT_EQ(
        TestCondition::convertToSeconds(time_duration(boost::posix_time::not_a_date_time), 60),
        0.0);
}

}  // namespace
