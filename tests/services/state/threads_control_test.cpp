// Setting and applying the computational thread count: the oneTBB limit, the
// math library's callback and the builtins. The state is made once per
// process, so every case runs in a process of its own.

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <limits>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include <tbb/global_control.h>

#include <foundation/core/except/Exception.hpp>
#include <foundation/core/system/CpuInfo.hpp>
#include <foundation/log/capture.hpp>
#include <foundation/log/diagnostic_logger.hpp>
#include <fl/i18n/convert.hpp>
#include <ox/errors.hpp>
#include <ox/matrix.hpp>
#include <services/state/modes.hpp>
#include <services/state/nthreads.hpp>
#include <ut/ut.hpp>

#include "support/errors.hpp"
#include "support/vm.hpp"

namespace {

using foundation::core::system::CpuInfo;
namespace threading = services::threading;
using testsupport::errorIdOf;

// Drives the process-wide computational thread count through its C++ functions and through the
// builtins, then checks where a change shows: the stored count, oneTBB's parallelism limit, the
// arguments given to the math library's callback, and the log records. The fixture installs
// made-up processor facts and clears the knobs before the state is first used, so the starting
// count of 8 does not depend on the machine. Small helpers pick the calling thread, because the
// callback is invoked from the registered interpreter thread while the limit is applied from other
// threads too. Recorded calls go to unlocked globals, read after the helper thread is joined.
constexpr const char* kChannel = "services::threading::ThreadingState";
// The count the callback receives along with enabled=false. It is the largest size_t, although the
// stored count is 1 at that moment.
constexpr std::size_t kNoCount = std::numeric_limits<std::size_t>::max();

// Eight cores, no knobs: the state starts with 8 threads, multithreaded.
class ThreadsControl : public testing::Test {
  protected:
    // Runs before the body of a case, hence before the state exists. Facts or knobs changed after
    // the state is made no longer move its starting count.
    void SetUp() override {
        useCores(8, 8, 8, 8, false);
        // A knob inherited from the shell would change the starting count: with this one at 2 the
        // state would begin with 2 threads, and the cases that expect 8 would fail.
        unsetenv("ORVANE_CONCURRENT_THREADS");
        unsetenv("ORVANE_CONCURRENT_SESSIONS");
    }
    // Replaces the processor facts for the whole process. A case may call it again later; code
    // that reads the facts afresh then sees the new numbers, while the count already stored stays
    // as it is.
    static void useCores(std::size_t physical, std::size_t logical, std::size_t assignedLogical,
                         std::size_t assignedPhysical, bool hyperThreading) {
        CpuInfo::Facts f;
        f.instructionSet =
            foundation::core::system::x86_64::InstructionSet(0x00A20F12, "Sample", hyperThreading);
        f.physicalCores = physical;
        f.logicalCores = logical;
        f.assignedLogicalCores = assignedLogical;
        f.assignedPhysicalCores = assignedPhysical;
        // Kept equal to the flag in the instruction set above, so that the processor's bit and the
        // kernel's setting agree about hyper-threading.
        f.smtActive = hyperThreading;
        f.topologyKnown = true;
        // The source captures f by value because it is called long after this function has
        // returned.
        foundation::core::system::testing::setFactsSource([f] { return f; });
    }
};

// Asks oneTBB itself for the limit in force, so a case sees whether a count was really applied and
// not merely stored.
std::size_t tbbLimit() {
    return tbb::global_control::active_value(tbb::global_control::max_allowed_parallelism);
}

// Runs fn on a thread of its own registered as the interpreter thread.
void onInterpreter(const std::function<void()>& fn) {
    // The mark belongs to the thread that sets it, so setting and clearing both happen inside the
    // new thread, around fn. An exception must not leave fn: escaping from a thread's function
    // ends the process.
    std::thread t([&] {
        utSetSignalThread();
        fn();
        utClearSignalThread();
    });
    // Joining makes the helper synchronous, and everything fn wrote, such as the recorded calls,
    // is visible to the caller without a lock.
    t.join();
}

// The counterpart without registration: fn runs on a thread that is not the interpreter thread.
void onOtherThread(const std::function<void()>& fn) {
    std::thread t(fn);
    t.join();
}

// What the math library's callback was told.
struct Call {
    bool enabled;
    std::size_t threads;
    // Lets a whole vector of calls be compared with the expected list in one check, covering the
    // number of calls, their order and their arguments.
    friend bool operator==(const Call&, const Call&) = default;
};
// Never cleared, since a case has its process to itself. A check of the full list therefore covers
// the calls since the start of the case.
std::vector<Call> gCalls;
std::vector<Call> gOtherCalls;
void recordCall(bool enabled, std::size_t threads) {
    gCalls.push_back({enabled, threads});
}
// A second function with its own list, which shows which of two registered callbacks was called.
void recordOtherCall(bool enabled, std::size_t threads) {
    gOtherCalls.push_back({enabled, threads});
}

// The builtin's outputs as numbers.
struct Outputs {
    // No count or flag is ever -1, so a field still at -1 means that the builtin left that output
    // unset.
    double count = -1;
    double mathLibrary = -1;
};

// Calls the builtin as the interpreter would: a null input becomes a call with no arguments. There
// are two output slots, so nlhs may be at most 2 unless the call is expected to fail.
Outputs numThreads(int nlhs, const oxArray* input = nullptr) {
    oxArray* out[2] = {nullptr, nullptr};
    // The builtin's signature takes non-const arrays, hence the cast.
    oxArray* in[1] = {const_cast<oxArray*>(input)};
    threading::feature_num_threads(nlhs, out, input ? 1 : 0, in);
    // Takes ownership of both outputs at once, so they are released on return; a slot left null
    // gives an empty pointer, which the tests below skip.
    matrix::array_ptr a(out[0]), b(out[1]);
    Outputs o;
    if (a) {
        o.count = oxGetScalar(a.get());
    }
    if (b) {
        o.mathLibrary = oxGetScalar(b.get());
    }
    return o;
}

// Passes n as a double scalar, the form a user's call has, and returns what the builtin reports
// after the change. Errors pass through to the caller.
Outputs setThreads(double n, int nlhs = 1) {
    matrix::array_ptr value(oxCreateDoubleScalar(n));
    return numThreads(nlhs, value.get());
}

TEST_F(ThreadsControl, CountIsOnlyStoredUntilInitialized) {
    // The limit before any count is applied depends on the machine, so it is remembered here and
    // not written as a number.
    const std::size_t before = tbbLimit();
    threading::setNumComputationalThreads(5);
    EXPECT_EQ(threading::getNumComputationalThreads(), 5u);
    EXPECT_EQ(tbbLimit(), before);

    // Initializing applies the 5 stored earlier and does not go back to the default of 8. From
    // here on a new count reaches oneTBB at once.
    threading::computationalThreadsInit(true);
    EXPECT_EQ(tbbLimit(), 5u);
    threading::setNumComputationalThreads(3);
    EXPECT_EQ(threading::getNumComputationalThreads(), 3u);
    EXPECT_EQ(tbbLimit(), 3u);
    EXPECT_TRUE(threading::isORVANEThreadingEnabled());
}

// Out-of-range counts are moved to the nearest bound without an error: 0 becomes 1 and 513 becomes
// 512, while 512 itself is kept. This is the C++ function; the builtin gives 0 a meaning of its
// own.
TEST_F(ThreadsControl, CountIsClampedToOneAnd512) {
    threading::computationalThreadsInit(true);
    threading::setNumComputationalThreads(0);
    EXPECT_EQ(threading::getNumComputationalThreads(), 1u);
    EXPECT_EQ(tbbLimit(), 1u);
    threading::setNumComputationalThreads(513);
    EXPECT_EQ(threading::getNumComputationalThreads(), 512u);
    threading::setNumComputationalThreads(512);
    EXPECT_EQ(threading::getNumComputationalThreads(), 512u);
}

TEST_F(ThreadsControl, InitializeWithoutMultithreadingOnTheInterpreter) {
    threading::setMathLibraryCallback(recordCall);
    // Passing false drops the count from 8 to 1, and since this is the interpreter thread the
    // callback is told as well.
    onInterpreter([] { threading::computationalThreadsInit(false); });
    EXPECT_EQ(threading::getNumComputationalThreads(), 1u);
    EXPECT_FALSE(threading::isORVANEThreadingEnabled());
    EXPECT_EQ(tbbLimit(), 1u);
    EXPECT_EQ(gCalls, (std::vector<Call>{{false, kNoCount}}));

    // Never switched back on; a count is still stored and applied.
    threading::computationalThreadsInit(true);
    // The flag is one-way: a later initialization with true does not undo the earlier false.
    EXPECT_FALSE(threading::isORVANEThreadingEnabled());
    threading::setNumComputationalThreads(4);
    EXPECT_EQ(threading::getNumComputationalThreads(), 4u);
    EXPECT_EQ(tbbLimit(), 4u);
    // The builtin refuses a change while multithreading is off, whereas the C++ function above
    // accepted 4 in the same state.
    EXPECT_EQ(errorIdOf([] { setThreads(2); }), "ORVANE:Multicore:MultithreadingDisabled");
}

// The thread of the caller decides about the callback but not about the limit: the limit goes to 1
// and then to 6 while the list of calls stays empty.
TEST_F(ThreadsControl, InitializeOnAnotherThreadAppliesButDoesNotCallBack) {
    threading::setMathLibraryCallback(recordCall);
    onOtherThread([] { threading::computationalThreadsInit(false); });
    EXPECT_TRUE(gCalls.empty());
    EXPECT_EQ(tbbLimit(), 1u);
    onOtherThread([] { threading::setNumComputationalThreads(6); });
    EXPECT_TRUE(gCalls.empty());
    EXPECT_EQ(tbbLimit(), 6u);
}

TEST_F(ThreadsControl, CallbackRegisteredBeforeTheStateIsPickedUp) {
    // True is returned here, where nothing has used the state yet; registrations made after
    // initialization return false.
    EXPECT_TRUE(threading::setMathLibraryCallback(recordCall));
    EXPECT_TRUE(threading::isMathLibraryThreadingEnabled());
    EXPECT_TRUE(gCalls.empty());  // registering calls nothing
    onInterpreter([] { threading::computationalThreadsInit(true); });
    // Exactly one call, made by the initialization, with the default count of 8.
    EXPECT_EQ(gCalls, (std::vector<Call>{{true, 8}}));
}

// Follows the callback slot through its changes after initialization: empty, set, replaced, and
// emptied again. None of these changes makes a call by itself; the next count set on the
// interpreter thread does.
TEST_F(ThreadsControl, CallbackRegisteredAfterInitializeWaitsForTheNextCount) {
    onInterpreter([] { threading::computationalThreadsInit(true); });
    EXPECT_FALSE(threading::isMathLibraryThreadingEnabled());
    EXPECT_FALSE(threading::setMathLibraryCallback(recordCall));
    EXPECT_TRUE(gCalls.empty());
    onInterpreter([] { threading::setNumComputationalThreads(6); });
    EXPECT_EQ(gCalls, (std::vector<Call>{{true, 6}}));

    // A later registration replaces the earlier one.
    EXPECT_FALSE(threading::setMathLibraryCallback(recordOtherCall));
    onInterpreter([] { threading::setNumComputationalThreads(2); });
    // The first callback keeps its single call for 6, and the count of 2 goes to its replacement
    // alone.
    EXPECT_EQ(gCalls.size(), 1u);
    EXPECT_EQ(gOtherCalls, (std::vector<Call>{{true, 2}}));

    // Null empties the slot, so the count of 3 below is applied without a call and the second list
    // stays at one entry.
    EXPECT_FALSE(threading::setMathLibraryCallback(nullptr));
    EXPECT_FALSE(threading::isMathLibraryThreadingEnabled());
    onInterpreter([] { threading::setNumComputationalThreads(3); });
    EXPECT_EQ(gOtherCalls.size(), 1u);
}

// The callback runs with no lock held, so it may ask about the state.
std::vector<std::size_t> gSeenByCallback;
// Adds two numbers per call, the count and the flag as 1 or 0. Were a non-recursive lock of the
// state held during the call, these queries would block on it.
void askingCallback(bool, std::size_t) {
    gSeenByCallback.push_back(threading::getNumComputationalThreads());
    gSeenByCallback.push_back(threading::isMathLibraryThreadingEnabled() ? 1 : 0);
}

TEST_F(ThreadsControl, CallbackMayUseTheState) {
    threading::setMathLibraryCallback(askingCallback);
    onInterpreter([] {
        threading::computationalThreadsInit(true);
        threading::setNumComputationalThreads(7);
    });
    // Two pairs: 8 and 1 from the initialization, 7 and 1 from the new count. The 7 shows that the
    // count is stored before the callback runs.
    EXPECT_EQ(gSeenByCallback, (std::vector<std::size_t>{8, 1, 7, 1}));
}

// Pins the trace of one initialization and one oversized count, record by record. A change to the
// logging of either function, or of the helper they share, has to be matched in the table below.
TEST_F(ThreadsControl, RecordsOfApplyingACount) {
    threading::setMathLibraryCallback(recordCall);
    threading::getNumComputationalThreads();  // the state exists before logging starts
    foundation::log::CaptureSink sink;
    // The mask has to let through the types in the table, 1, 2, 16, 32 and 64; a type masked out
    // would be missing and shift the later records.
    foundation::log::set_channel_mask(kChannel, 0xFFF);
    foundation::log::set_logging_enabled(true);
    onInterpreter([] {
        threading::computationalThreadsInit(true);
        threading::setNumComputationalThreads(600);
    });
    foundation::log::set_logging_enabled(false);

    // What the trace promises: its channel, the order of its records, their
    // severities and nesting, and the values in them. The entry and exit
    // records of a function trace name the same function; which text names it
    // is left to the tracer.
    constexpr int kEntry = 32;
    constexpr int kExit = 64;
    struct Expected {
        int type;
        int indentation;
        std::string text;  // empty for entry and exit records
    };
    // The first eight entries belong to the initialization, the other nine to the request for 600.
    // The warning about 600 comes before the helper is entered, so the helper already reports 512.
    const std::vector<Expected> expected = {
        {kEntry, 0, ""},
        {2, 1, " multithread=1"},
        {kEntry, 1, ""},
        {1, 2, " initialized_=1 use_multithread_=1 num_threads_=8"},
        {16, 2, "TBB Global Control applied with 8 threads"},
        {kExit, 1, ""},
        {16, 1, "Math library callback completed"},
        {kExit, 0, ""},
        {kEntry, 0, ""},
        {2, 1, " nThreads=600"},
        {16, 1,
         "Requested number of computational threads 600 is too big. Setting number of threads "
         "to the limit 512"},
        {kEntry, 1, ""},
        {1, 2, " initialized_=1 use_multithread_=1 num_threads_=512"},
        {16, 2, "TBB Global Control applied with 512 threads"},
        {kExit, 1, ""},
        {16, 1, "Math library callback completed"},
        {kExit, 0, ""},
    };
    using R = foundation::log::CaptureSink::Record;
    std::vector<R> got;
    // Other channels may log in the meantime; their records are dropped so that the indexes match
    // the table.
    for (const R& r : sink.records()) {
        if (r.channel == kChannel) {
            got.push_back(r);
        }
    }
    // The loop below indexes both lists with the same i, so a difference in length has to stop the
    // case here.
    ASSERT_EQ(got.size(), expected.size());
    // Used as a stack: an entry pushes its text, and an exit must carry the text on top, which
    // proves that the records nest properly.
    std::vector<std::string> open;  // texts of the entered functions
    for (std::size_t i = 0; i < got.size(); ++i) {
        EXPECT_EQ(got[i].type, expected[i].type) << i << ": " << got[i].text;
        EXPECT_EQ(got[i].indentation, expected[i].indentation) << i << ": " << got[i].text;
        if (expected[i].type == kEntry) {
            EXPECT_FALSE(got[i].text.empty()) << i;
            open.push_back(got[i].text);
        } else if (expected[i].type == kExit) {
            // Stops the case before back() would be called on an empty vector.
            ASSERT_FALSE(open.empty()) << i;
            EXPECT_EQ(got[i].text, open.back()) << i;
            open.pop_back();
        } else {
            EXPECT_EQ(got[i].text, expected[i].text) << i;
        }
    }
    // The two calls are traces of two different functions, each entering the
    // same helper.
    EXPECT_NE(got[0].text, got[8].text);
    // Records 0 and 8 enter the two called functions, records 2 and 11 the helper inside them.
    EXPECT_EQ(got[2].text, got[11].text);
    EXPECT_NE(got[0].text, got[2].text);
}

TEST_F(ThreadsControl, RecordsOfDisablingMultithreading) {
    // Makes the state ahead of logging, so the records written while it is built stay out of the
    // list.
    threading::getNumComputationalThreads();
    foundation::log::CaptureSink sink;
    // The mask lets type 16 through and leaves out the entry, exit and value records, so the two
    // messages can be compared directly.
    foundation::log::set_channel_mask(kChannel, 16);
    foundation::log::set_logging_enabled(true);
    threading::computationalThreadsInit(false);
    foundation::log::set_logging_enabled(false);
    std::vector<std::string> texts;
    for (const auto& r : sink.records()) {
        texts.push_back(r.text);
    }
    EXPECT_EQ(texts, (std::vector<std::string>{"Disabling computational multithreading",
                                               "TBB Global Control applied with 1 threads"}));
}

TEST_F(ThreadsControl, NumThreadsBuiltinReadsAndSets) {
    threading::computationalThreadsInit(true);
    // The count comes back even when no output is requested; the second output needs nlhs of 2.
    Outputs o = numThreads(0);
    EXPECT_EQ(o.count, 8);
    EXPECT_EQ(o.mathLibrary, -1);  // not asked for
    o = numThreads(2);
    EXPECT_EQ(o.count, 8);
    // The second output says whether a math library callback is registered: 0 here, and 1 after
    // the registration further down.
    EXPECT_EQ(o.mathLibrary, 0);

    EXPECT_EQ(setThreads(3).count, 3);
    EXPECT_EQ(tbbLimit(), 3u);
    EXPECT_EQ(setThreads(600).count, 512);
    EXPECT_EQ(setThreads(2.7).count, 2);  // the scalar is read as an integer

    // The facts change while the state lives on. The 0 below is resolved from the new facts, to
    // the 5 physical cores assigned to the process, not to the 8 seen at the start.
    useCores(8, 8, 8, 5, false);
    EXPECT_EQ(setThreads(0).count, 5);  // 0: all cores

    threading::setMathLibraryCallback(recordCall);
    o = setThreads(4, 2);
    EXPECT_EQ(o.count, 4);
    EXPECT_EQ(o.mathLibrary, 1);
    EXPECT_TRUE(gCalls.empty());  // not on the interpreter thread
}

TEST_F(ThreadsControl, NegativeCountIsRefusedWithTheValue) {
    // The log is compared as a whole below, so entries from earlier calls must be gone.
    matrix::detail::clear_legacy_error_log();
    matrix::array_ptr value(oxCreateDoubleScalar(-1));
    try {
        numThreads(1, value.get());
        // Reached if the builtin accepts the value; without it, a missing error would let the case
        // go on past the catch.
        FAIL() << "no error";
    } catch (const foundation::core::except::IMsgIDException& e) {
        EXPECT_EQ(e.get_error_id(), "ORVANE:Multicore:IllegalNumComputationalThreads");
        ASSERT_EQ(e.get_msg_id().args().size(), 1u);
        // The argument is held as a 64-bit integer; std::get throws if the variant holds another
        // type.
        EXPECT_EQ(std::get<std::int64_t>(e.get_msg_id().args()[0]), -1);
        EXPECT_EQ(fl::i18n::to_string(e.GetUnicodeMessageTxt()),
                  "The number of computational threads must be a nonnegative integer, not -1.");
    }
    EXPECT_EQ(matrix::detail::legacy_error_log(),
              std::vector<std::string>{"ORVANE:Multicore:IllegalNumComputationalThreads"});
    // A refused value leaves the stored count untouched.
    EXPECT_EQ(threading::getNumComputationalThreads(), 8u);
}

TEST_F(ThreadsControl, NegativeCountBeyondTheIntRangeIsNamedAsGiven) {
    // One below the smallest 32-bit int, so the value survives into the message only if it is
    // carried in a wider type.
    matrix::array_ptr value(oxCreateDoubleScalar(-2147483649.0));
    try {
        numThreads(1, value.get());
        FAIL() << "no error";
    } catch (const foundation::core::except::IMsgIDException& e) {
        ASSERT_EQ(e.get_msg_id().args().size(), 1u);
        EXPECT_EQ(std::get<std::int64_t>(e.get_msg_id().args()[0]), -2147483649LL);
        EXPECT_EQ(fl::i18n::to_string(e.GetUnicodeMessageTxt()),
                  "The number of computational threads must be a nonnegative integer, not "
                  "-2147483649.");
    }
    EXPECT_EQ(threading::getNumComputationalThreads(), 8u);
}

TEST_F(ThreadsControl, TasksModeRefusesAnyCount) {
    testsupport::ActiveVm vm;
    svSetTasksMode(true);
    // The value -1 is illegal too, yet the error is about the mode: the mode is checked before the
    // value.
    EXPECT_EQ(errorIdOf([] { setThreads(-1); }), "ORVANE:Multicore:CannotChangeNumThreadsHere");
    EXPECT_EQ(errorIdOf([] { setThreads(4); }), "ORVANE:Multicore:CannotChangeNumThreadsHere");
    EXPECT_EQ(numThreads(1).count, 8);  // reading is allowed
    svSetTasksMode(false);
    EXPECT_EQ(setThreads(4).count, 4);
}

// The inputs include -1, which has an error of its own. Getting the count errors instead shows
// that the number of arguments is checked before any value is read.
TEST_F(ThreadsControl, ArgumentCountsAreCheckedFirst) {
    matrix::array_ptr a(oxCreateDoubleScalar(-1)), b(oxCreateDoubleScalar(2));
    oxArray* out[3] = {};
    oxArray* in[2] = {a.get(), b.get()};
    // Both counts are too large here, and the outputs are reported first.
    EXPECT_EQ(errorIdOf([&] { threading::feature_num_threads(3, out, 2, in); }), "ORVANE:maxlhs");
    EXPECT_EQ(errorIdOf([&] { threading::feature_num_threads(1, out, 2, in); }), "ORVANE:maxrhs");
    EXPECT_EQ(errorIdOf([&] { threading::feature_max_threads(2, out, 0, in); }), "ORVANE:maxlhs");
    EXPECT_EQ(errorIdOf([&] { threading::feature_max_threads(1, out, 1, in); }), "ORVANE:maxrhs");
    EXPECT_EQ(errorIdOf([&] { threading::feature_num_cores(2, out, 0, in); }), "ORVANE:maxlhs");
    EXPECT_EQ(errorIdOf([&] { threading::feature_num_cores(1, out, 1, in); }), "ORVANE:maxrhs");
    // None of the failed calls stored an output, so there is nothing to release.
    EXPECT_EQ(out[0], nullptr);
}

TEST_F(ThreadsControl, MaxThreadsBuiltin) {
    oxArray* out[1] = {nullptr};
    threading::feature_max_threads(1, out, 0, nullptr);
    matrix::array_ptr result(out[0]);
    // The same 512 to which larger counts are cut.
    EXPECT_EQ(oxGetScalar(result.get()), 512);
}

// Returns the count even for nlhs of 0, because the builtin fills its first output in that case
// too. What nlhs changes is whether the report is printed.
double numCores(int nlhs) {
    oxArray* out[1] = {nullptr};
    threading::feature_num_cores(nlhs, out, 0, nullptr);
    matrix::array_ptr result(out[0]);
    return oxGetScalar(result.get());
}

TEST_F(ThreadsControl, NumCoresWithAnOutputPrintsNothing) {
    // Two logical cores on one physical core are assigned, and the count is the physical one.
    useCores(4, 8, 2, 1, true);
    testing::internal::CaptureStdout();
    EXPECT_EQ(numCores(1), 1);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
}

// The report without an output: the count it returns and the whole text.
struct CoresCase {
    const char* name;
    std::size_t physical, logical, assignedLogical, assignedPhysical;
    bool hyperThreading;
    double count;
    std::string report;
    // Makes a failed case show its name instead of the raw contents of the structure.
    friend void PrintTo(const CoresCase& c, std::ostream* os) { *os << c.name; }
};

// Inherits the fixture, so the default facts are installed first and then replaced by those of the
// parameter.
class NumCoresReport : public ThreadsControl, public testing::WithParamInterface<CoresCase> {};

TEST_P(NumCoresReport, PrintsTheMachine) {
    const CoresCase& c = GetParam();
    useCores(c.physical, c.logical, c.assignedLogical, c.assignedPhysical, c.hyperThreading);
    testing::internal::CaptureStdout();
    EXPECT_EQ(numCores(0), c.count);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), c.report);
}

// In the first machine 1 core is used out of 8 logical ones, and both reasons are printed:
// hyper-threading is on, and the system assigned 2 of the 8. In the second, the numbers are equal
// and no reason follows. The third argument turns the row's name into the test's name, so names
// must be unique and alphanumeric.
INSTANTIATE_TEST_SUITE_P(
    Machines, NumCoresReport,
    testing::Values(
        CoresCase{"RestrictedHyperThreaded", 4, 8, 2, 1, true, 1,
                  "ORVANE detected: 4 physical cores.\n"
                  "ORVANE detected: 8 logical cores.\n"
                  "ORVANE was assigned: 2 logical cores by the OS.\n"
                  "ORVANE is using: 1 logical cores.\n"
                  "ORVANE is not using all logical cores because hyper-threading is enabled.\n"
                  "ORVANE is not using all logical cores because Operating System restricted "
                  "the number of cores to: 2.\n"},
        CoresCase{"Plain", 6, 6, 6, 6, false, 6,
                  "ORVANE detected: 6 physical cores.\n"
                  "ORVANE detected: 6 logical cores.\n"
                  "ORVANE was assigned: 6 logical cores by the OS.\n"
                  "ORVANE is using: 6 logical cores.\n"}),
    [](const testing::TestParamInfo<CoresCase>& info) { return std::string(info.param.name); });

TEST_F(ThreadsControl, NumCoresReportsAnUnreadableProcessor) {
    // The return type is spelled out because the body just throws, and a deduced type would be
    // void.
    foundation::core::system::testing::setFactsSource(
        []() -> CpuInfo::Facts { throw std::runtime_error("no topology"); });
    testing::internal::CaptureStdout();
    // The count now comes from the real machine, so nothing more exact than at least 1 can be
    // expected.
    EXPECT_GE(numCores(0), 1);
    const std::string out = testing::internal::GetCapturedStdout();
    const std::string head =
        "ORVANE is not able to retrieve processor information from the Operating System:\n";
    // Must hold before the later checks: it also guarantees that the text is not empty when back()
    // is called.
    ASSERT_EQ(out.substr(0, head.size()), head);
    EXPECT_NE(out.find("std::runtime_error"), std::string::npos) << out;
    EXPECT_NE(out.find("no topology"), std::string::npos) << out;
    EXPECT_EQ(out.back(), '\n');
}

}  // namespace
