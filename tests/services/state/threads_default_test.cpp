// The default computational thread count, from the processor and the two
// environment knobs. The state reads them once per process: every case (each
// parameter too) runs in a process of its own and sets them before first use.

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include <foundation/core/system/CpuInfo.hpp>
#include <foundation/log/capture.hpp>
#include <foundation/log/diagnostic_logger.hpp>
#include <services/state/nthreads.hpp>

#include "support/vm.hpp"

namespace {

using foundation::core::system::CpuInfo;
namespace threading = services::threading;

// Checks how the starting thread count follows from processor facts and the two knobs. A table row
// supplies both, the first query then builds the state, and the row's count, multithreading flag
// and severity 4 log records are compared with the result. Facts, knobs and logging must therefore
// be in place before that query, since the state does not read them again. The separate cases
// after the table cover the query that does read them afresh, the fixed numbers, and a processor
// that cannot be read.
constexpr const char* kChannel = "services::threading::ThreadingState";

// The rows fill this by position, so the order of the fields matters; a row that gives four
// numbers gets no hyper-threading and a known topology.
struct Cores {
    // With hyper-threading, logical minus physical gives the cores that have a sibling. For 8 and
    // 12 that is 4, and 4 is the default count; if 3 physical cores are assigned, it is 3. With 8
    // and 16 every core has a sibling and the assigned physical cores count, 6 in that row. With 8
    // and 8 the difference is 0, and all 8 are used.
    std::size_t physical, logical, assignedLogical, assignedPhysical;
    bool hyperThreading = false;  // the processor's bit and the kernel's SMT
    // When false, the sibling arithmetic is not used: 8 physical and 12 logical cores with 5
    // assigned give 5, not 4.
    bool topologyKnown = true;
};

// Has to run before the first query of the count in the process; the state does not pick up facts
// installed later.
void useCores(const Cores& c) {
    CpuInfo::Facts f;
    f.instructionSet =
        foundation::core::system::x86_64::InstructionSet(0x00A20F12, "Sample", c.hyperThreading);
    f.physicalCores = c.physical;
    f.logicalCores = c.logical;
    f.assignedLogicalCores = c.assignedLogical;
    f.assignedPhysicalCores = c.assignedPhysical;
    // Follows the same flag as the instruction set, so no row describes a processor and a kernel
    // that disagree.
    f.smtActive = c.hyperThreading;
    f.topologyKnown = c.topologyKnown;
    // The source holds its own copy of f, because it is called after this function returns.
    foundation::core::system::testing::setFactsSource([f] { return f; });
}

// The machine for rows about the knobs: without a knob it gives 8, so any other count in such a
// row comes from the knob or the limit.
const Cores kEight{8, 8, 8, 8};

// The texts of the channel's records of one type.
class ChannelLog {
  public:
    // The sink is a member and is therefore built before this body turns logging on, so the first
    // record already has somewhere to go.
    ChannelLog() {
        foundation::log::set_channel_mask(kChannel, 0xFFF);
        foundation::log::set_logging_enabled(true);
    }
    // Runs before the sink member is destroyed, so logging is off by the time the sink goes away.
    ~ChannelLog() { foundation::log::set_logging_enabled(false); }
    // Keeps the order in which the records were written, which the rows rely on when they compare
    // whole lists.
    std::vector<std::string> texts(int type) const {
        std::vector<std::string> out;
        for (const auto& r : fSink.records()) {
            // Both conditions are needed: the mask lets other types of this channel through, and
            // other channels may write to the sink as well.
            if (r.channel == kChannel && r.type == type) {
                out.push_back(r.text);
            }
        }
        return out;
    }

  private:
    foundation::log::CaptureSink fSink;
};

// One row of the table: the machine and knobs going in, then the count, flag and records expected
// out.
struct DefaultCase {
    const char* name;
    Cores cores;
    // An empty string differs from null, as the variable is then set but empty; the row with two
    // empty knobs expects the same result as no knobs. A valid value divides the cores in whole
    // numbers: 8 cores and 3 sessions give 2. A 0 here is ignored.
    const char* sessions;  // null: unset
    // Wins over the sessions knob when both are set. The text is read as std::stoi does: leading
    // blanks, a sign and trailing text are accepted, so "6abc" gives 6. Text without a number, a
    // value beyond int, or a negative one is ignored with a record.
    const char* threads;
    // The count after the limits are applied: a knob of 1000 gives 512, and a knob of 0 gives 1.
    std::size_t count;
    // Turned off by a knob that leads to 0 or 1 threads, not by a count of 1 as such: a machine
    // with one core and no knob keeps it on.
    bool multithread;
    // The last record is written once the state is complete and shows the final values; those
    // before it trace how the knob was read.
    std::vector<std::string> records;  // severity 4, in order
};

// Found by the test library through the type's namespace, so a failure names the row and does not
// dump its bytes.
void PrintTo(const DefaultCase& c, std::ostream* os) {
    *os << c.name;
}

class DefaultThreads : public testing::TestWithParam<DefaultCase> {};

// The order of the statements matters: facts, knobs and log come first, because the first query
// below builds the state and writes the records.
TEST_P(DefaultThreads, CountFlagAndRecords) {
    const DefaultCase& c = GetParam();
    useCores(c.cores);
    // A null value stands for an unset variable. The objects are named so that they last until the
    // end of the case.
    testsupport::ScopedEnv sessions("ORVANE_CONCURRENT_SESSIONS", c.sessions);
    testsupport::ScopedEnv threads("ORVANE_CONCURRENT_THREADS", c.threads);
    ChannelLog log;
    // The first use of the state in this process; the flag read next comes from the same state.
    EXPECT_EQ(threading::getNumComputationalThreads(), c.count);
    EXPECT_EQ(threading::isORVANEThreadingEnabled(), c.multithread);
    // Compares the full list, so an extra, missing or reordered record of this severity fails the
    // row.
    EXPECT_EQ(log.texts(4), c.records);
}

// A std::string and not a plain literal, so that the rows can join it to text with +.
const std::string kT = "ORVANE_CONCURRENT_THREADS";
const std::string kS = "ORVANE_CONCURRENT_SESSIONS";

// Two rows show the arithmetic. Two cores shared by 3 sessions give 2 / 3 = 0, which is raised to
// 1 and turns multithreading off. A threads knob of 2147483647 still fits an int, so it is
// accepted and cut to 512, while 2147483648 is out of range and leaves the default of 8. The row's
// name becomes part of the test's name, so it has to be unique and alphanumeric.
INSTANTIATE_TEST_SUITE_P(
    Knobs, DefaultThreads,
    testing::Values(
        DefaultCase{
            "NoKnob", kEight, nullptr, nullptr, 8, true, {" num_threads_=8 use_multithread_=1"}},
        DefaultCase{"NoKnobOneCore",
                    {1, 1, 1, 1},
                    nullptr,
                    nullptr,
                    1,
                    true,
                    {" num_threads_=1 use_multithread_=1"}},
        DefaultCase{
            "EmptyKnobsAreAbsent", kEight, "", "", 8, true, {" num_threads_=8 use_multithread_=1"}},
        DefaultCase{"ThreadsOverrideSessions",
                    kEight,
                    "2",
                    "8",
                    8,
                    true,
                    {" SESSIONS_val=2 THREADS_val=8", kS + " is overriden by " + kT,
                     " env_nm=" + kT + " env_val=8", " knob=8 num_threads=8",
                     " num_threads_=8 use_multithread_=1"}},
        DefaultCase{"SessionsDivideTheCores",
                    kEight,
                    "3",
                    nullptr,
                    2,
                    true,
                    {" SESSIONS_val=3", " env_nm=" + kS + " env_val=3", " suggested_knobbed_val=2",
                     " knob=3 num_threads=2", " num_threads_=2 use_multithread_=1"}},
        DefaultCase{
            "MoreSessionsThanCores",
            {2, 2, 2, 2},
            "3",
            nullptr,
            1,
            false,
            {" SESSIONS_val=3", " env_nm=" + kS + " env_val=3", " suggested_knobbed_val=0",
             " knob=3 num_threads=0", "Disabling computational multithreading because of " + kS,
             " num_threads_=1 use_multithread_=0"}},
        DefaultCase{"ZeroSessions",
                    kEight,
                    "0",
                    nullptr,
                    8,
                    true,
                    {" SESSIONS_val=0", " env_nm=" + kS + " env_val=0",
                     "Ignore invalid KNOB: " + kS + " cannot be 0.", " knob=0 num_threads=8",
                     " num_threads_=8 use_multithread_=1"}},
        DefaultCase{"OneThread",
                    kEight,
                    nullptr,
                    "1",
                    1,
                    false,
                    {" THREADS_val=1", " env_nm=" + kT + " env_val=1", " knob=1 num_threads=1",
                     "Disabling computational multithreading because of " + kT,
                     " num_threads_=1 use_multithread_=0"}},
        DefaultCase{"ZeroThreads",
                    kEight,
                    nullptr,
                    "0",
                    1,
                    false,
                    {" THREADS_val=0", " env_nm=" + kT + " env_val=0", " knob=0 num_threads=0",
                     "Disabling computational multithreading because of " + kT,
                     " num_threads_=1 use_multithread_=0"}},
        DefaultCase{"NotANumber",
                    kEight,
                    nullptr,
                    "abc",
                    8,
                    true,
                    {" THREADS_val=abc", " env_nm=" + kT + " env_val=abc",
                     "Ignore invalid KNOB: " + kT + "=abc; Error: invalid stoi argument",
                     " num_threads_=8 use_multithread_=1"}},
        DefaultCase{"SignWithoutDigits",
                    kEight,
                    nullptr,
                    " -x",
                    8,
                    true,
                    {" THREADS_val= -x", " env_nm=" + kT + " env_val= -x",
                     "Ignore invalid KNOB: " + kT + "= -x; Error: invalid stoi argument",
                     " num_threads_=8 use_multithread_=1"}},
        DefaultCase{
            "OutOfRange",
            kEight,
            nullptr,
            "99999999999",
            8,
            true,
            {" THREADS_val=99999999999", " env_nm=" + kT + " env_val=99999999999",
             "Ignore out-of-range KNOB: " + kT + "=99999999999; Error: stoi argument out of range",
             " num_threads_=8 use_multithread_=1"}},
        DefaultCase{
            "JustPastTheIntRange",
            kEight,
            nullptr,
            "2147483648",
            8,
            true,
            {" THREADS_val=2147483648", " env_nm=" + kT + " env_val=2147483648",
             "Ignore out-of-range KNOB: " + kT + "=2147483648; Error: stoi argument out of range",
             " num_threads_=8 use_multithread_=1"}},
        DefaultCase{"TrailingTextIgnored",
                    kEight,
                    nullptr,
                    "6abc",
                    6,
                    true,
                    {" THREADS_val=6abc", " env_nm=" + kT + " env_val=6abc",
                     " knob=6 num_threads=6", " num_threads_=6 use_multithread_=1"}},
        DefaultCase{"LeadingBlanksAndPlus",
                    kEight,
                    nullptr,
                    " \t+7",
                    7,
                    true,
                    {" THREADS_val= \t+7", " env_nm=" + kT + " env_val= \t+7",
                     " knob=7 num_threads=7", " num_threads_=7 use_multithread_=1"}},
        DefaultCase{"NegativeThreads",
                    kEight,
                    nullptr,
                    "-4",
                    8,
                    true,
                    {" THREADS_val=-4", " env_nm=" + kT + " env_val=-4",
                     "Ignore invalid KNOB: " + kT + "=-4; Error: negative value",
                     " num_threads_=8 use_multithread_=1"}},
        DefaultCase{"SmallestInt",
                    kEight,
                    nullptr,
                    "-2147483648",
                    8,
                    true,
                    {" THREADS_val=-2147483648", " env_nm=" + kT + " env_val=-2147483648",
                     "Ignore invalid KNOB: " + kT + "=-2147483648; Error: negative value",
                     " num_threads_=8 use_multithread_=1"}},
        DefaultCase{"NegativeSessions",
                    kEight,
                    "-2",
                    nullptr,
                    8,
                    true,
                    {" SESSIONS_val=-2", " env_nm=" + kS + " env_val=-2",
                     "Ignore invalid KNOB: " + kS + "=-2; Error: negative value",
                     " num_threads_=8 use_multithread_=1"}},
        DefaultCase{
            "TooManyThreads",
            kEight,
            nullptr,
            "1000",
            512,
            true,
            {" THREADS_val=1000", " env_nm=" + kT + " env_val=1000", " knob=1000 num_threads=1000",
             "Requested number of computational threads 1000 is too big. Setting "
             "number of threads to the limit 512",
             " num_threads_=512 use_multithread_=1"}},
        DefaultCase{"LargestInt",
                    kEight,
                    nullptr,
                    "2147483647",
                    512,
                    true,
                    {" THREADS_val=2147483647", " env_nm=" + kT + " env_val=2147483647",
                     " knob=2147483647 num_threads=2147483647",
                     "Requested number of computational threads 2147483647 is too big. "
                     "Setting number of threads to the limit 512",
                     " num_threads_=512 use_multithread_=1"}},
        // Hyper-threading with some cores lacking a sibling: the sibling count.
        DefaultCase{"PartlyHyperThreaded",
                    {8, 12, 12, 8, true},
                    nullptr,
                    nullptr,
                    4,
                    true,
                    {" num_threads_=4 use_multithread_=1"}},
        DefaultCase{"PartlyHyperThreadedRestricted",
                    {8, 12, 3, 3, true},
                    nullptr,
                    nullptr,
                    3,
                    true,
                    {" num_threads_=3 use_multithread_=1"}},
        // Every core with a sibling: all cores the process may use.
        DefaultCase{"FullyHyperThreaded",
                    {8, 16, 16, 6, true},
                    nullptr,
                    nullptr,
                    6,
                    true,
                    {" num_threads_=6 use_multithread_=1"}},
        // The flags set but no sibling at all: all cores, not none.
        DefaultCase{"HyperThreadingFlagsWithoutSiblings",
                    {8, 8, 8, 8, true},
                    nullptr,
                    nullptr,
                    8,
                    true,
                    {" num_threads_=8 use_multithread_=1"}},
        DefaultCase{"HyperThreadingWithoutTopology",
                    {8, 12, 12, 5, true, false},
                    nullptr,
                    nullptr,
                    5,
                    true,
                    {" num_threads_=5 use_multithread_=1"}}),
    [](const testing::TestParamInfo<DefaultCase>& info) { return std::string(info.param.name); });

TEST(DefaultThreadsQuery, DefaultIsUnclampedAndReadAfresh) {
    useCores(kEight);
    testsupport::ScopedEnv sessions("ORVANE_CONCURRENT_SESSIONS", nullptr);
    testsupport::ScopedEnv threads("ORVANE_CONCURRENT_THREADS", "1000");
    // Builds the state with the knob at 1000, and the state cuts it to 512. The query on the next
    // line returns the number before the cut.
    EXPECT_EQ(threading::getNumComputationalThreads(), 512u);
    EXPECT_EQ(threading::getDefaultNumberOfComputationalThreads(), 1000u);

    // Changes the same variable again while the state exists. Destruction runs in reverse order,
    // so this object goes before the earlier one for that variable.
    testsupport::ScopedEnv later("ORVANE_CONCURRENT_THREADS", "3");
    // Created this late so that the list below holds the records of one query and none from
    // building the state.
    ChannelLog log;
    EXPECT_EQ(threading::getDefaultNumberOfComputationalThreads(), 3u);
    // The closing record with num_threads_ is absent, because this query computes a number and
    // does not build a state.
    EXPECT_EQ(log.texts(4),
              (std::vector<std::string>{" THREADS_val=3", " env_nm=" + kT + " env_val=3",
                                        " knob=3 num_threads=3"}));
    // The state keeps what it read when it was made.
    EXPECT_EQ(threading::getNumComputationalThreads(), 512u);
}

TEST(DefaultThreadsQuery, FixedNumbers) {
    useCores({4, 8, 8, 3, true});
    EXPECT_EQ(threading::getMaxNumComputationalThreads(), 512u);
    // The physical cores assigned to the process, 3, and not the 4 physical or 8 logical ones of
    // the machine.
    EXPECT_EQ(threading::getNumProcessors(), 3u);
}

TEST(DefaultThreadsQuery, UnreadableProcessorFallsBackToAllCores) {
    // The explicit return type is needed: the body does not return, so the deduced type would be
    // void.
    foundation::core::system::testing::setFactsSource(
        []() -> CpuInfo::Facts { throw std::runtime_error("no topology"); });
    testsupport::ScopedEnv sessions("ORVANE_CONCURRENT_SESSIONS", nullptr);
    testsupport::ScopedEnv threads("ORVANE_CONCURRENT_THREADS", nullptr);
    // The fallback counts the processors the process may run on. That depends on the real machine,
    // so the expected value is computed here.
    const std::size_t all = foundation::core::system::detail::assignedProcessors().size();
    // The limit applies to the fallback too: a machine with more than 512 processors gives 512.
    EXPECT_EQ(threading::getNumComputationalThreads(), std::min<std::size_t>(all, 512));
    // No knob is set, so multithreading stays on even if the machine has a single processor.
    EXPECT_TRUE(threading::isORVANEThreadingEnabled());
}

}  // namespace
