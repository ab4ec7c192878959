// The process-wide computational thread policy and its hand-over to oneTBB
// and to the host's math library.

#include <services/state/nthreads.hpp>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <iostream>
#include <limits>
#include <memory>
#include <mutex>
#include <new>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>

#include <boost/exception/diagnostic_information.hpp>
#include <tbb/global_control.h>

#include <foundation/core/system/CpuInfo.hpp>
#include <foundation/log/diagnostic_logger.hpp>
#include <foundation/log/trace.hpp>
#include <ox/matrix.hpp>
#include <services/state/modes.hpp>
#include <ut/cores.hpp>
#include <ut/ut.hpp>

#include "services/common/per_machine.hpp"
#include "services/common/user_error.hpp"
#include "services/state/feature_table.hpp"
#include "services/state/nthreads_errors.hpp"

namespace services::threading {

namespace {

constexpr std::size_t kMaxThreads = 512;
constexpr const char* kThreadsKnob = "ORVANE_CONCURRENT_THREADS";
constexpr const char* kSessionsKnob = "ORVANE_CONCURRENT_SESSIONS";

const foundation::log::basic_diagnostic_logger& logger() {
    static const foundation::log::basic_diagnostic_logger channel(
        "services::threading::ThreadingState");
    return channel;
}

int flag(bool value) {
    return value ? 1 : 0;
}

// The callback the host registered last; the state takes it when it is made.
std::atomic<MathLibraryCallback> gPendingCallback{nullptr};

// Limits given up by a state that ended: they stay in force until the process
// ends (kept here so they remain reachable).
std::atomic<tbb::global_control*> gAbandonedControl{nullptr};

// A decimal int read the way std::stoi reads one (leading blanks, a sign,
// digits up to the first other character), with the texts this system reports.
int parseKnob(const std::string& text) {
    std::size_t i = 0;
    while (i < text.size() && (text[i] == ' ' || (text[i] >= '\t' && text[i] <= '\r'))) {
        ++i;
    }
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
        negative = text[i] == '-';
        ++i;
    }
    if (i >= text.size() || text[i] < '0' || text[i] > '9') {
        throw std::invalid_argument("invalid stoi argument");
    }
    constexpr std::int64_t kLimit = std::int64_t{std::numeric_limits<int>::max()} + 1;
    std::int64_t value = 0;
    bool outOfRange = false;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
        if (!outOfRange) {
            value = value * 10 + (text[i] - '0');
            outOfRange = value > kLimit;
        }
    }
    if (outOfRange || (!negative && value == kLimit)) {
        throw std::out_of_range("stoi argument out of range");
    }
    return static_cast<int>(negative ? -value : value);
}

// An environment variable; unset and empty are both absent.
std::optional<std::string> knob(const char* name) {
    const char* value = std::getenv(name);
    if (value == nullptr || *value == '\0') {
        return std::nullopt;
    }
    return std::string(value);
}

// The cores the default count starts from.
std::size_t defaultCoreCount() {
    foundation::core::system::CpuInfo info;
    std::size_t cores = 0;
    if (info.refresh(std::nothrow) && info.isHyperThreadingEnabled() && info.isTopologyKnown()) {
        const std::size_t logical = info.getNumLogicalCores();
        const std::size_t physical = info.getNumPhysicalCores();
        if (logical >= physical) {
            const std::size_t siblings = logical - physical;
            if (physical > siblings) {
                cores = std::min(siblings, info.getNumAssignedLogicalCores());
            }
        }
    }
    // No sibling threads to leave out (or no usable count): every core.
    return cores != 0 ? cores : utGetNumAllCores();
}

struct DefaultThreading {
    std::size_t count;
    bool multithread;
};

// The default count and whether multithreading is on, from the processor and
// the two environment knobs. Writes its findings to the channel.
DefaultThreading computeDefaultThreading() {
    const auto& log = logger();
    const std::size_t cores = defaultCoreCount();
    const DefaultThreading fallback{cores, true};

    const std::optional<std::string> sessions = knob(kSessionsKnob);
    const std::optional<std::string> threads = knob(kThreadsKnob);
    const char* name = nullptr;
    std::string value;
    bool chosenThreads = true;
    if (sessions && threads) {
        KQ_LOG(log, foundation::log::event_note)
            << " SESSIONS_val=" << *sessions << " THREADS_val=" << *threads;
        KQ_LOG(log, foundation::log::event_note)
            << kSessionsKnob << " is overriden by " << kThreadsKnob;
        name = kThreadsKnob;
        value = *threads;
    } else if (sessions) {
        KQ_LOG(log, foundation::log::event_note) << " SESSIONS_val=" << *sessions;
        chosenThreads = false;
        name = kSessionsKnob;
        value = *sessions;
    } else if (threads) {
        KQ_LOG(log, foundation::log::event_note) << " THREADS_val=" << *threads;
        name = kThreadsKnob;
        value = *threads;
    } else {
        return fallback;
    }
    KQ_LOG(log, foundation::log::event_note) << " env_nm=" << name << " env_val=" << value;

    int k = 0;
    try {
        k = parseKnob(value);
    } catch (const std::invalid_argument& e) {
        KQ_LOG(log, foundation::log::event_note)
            << "Ignore invalid KNOB: " << name << "=" << value << "; Error: " << e.what();
        return fallback;
    } catch (const std::out_of_range& e) {
        KQ_LOG(log, foundation::log::event_note)
            << "Ignore out-of-range KNOB: " << name << "=" << value << "; Error: " << e.what();
        return fallback;
    } catch (const std::exception& e) {
        KQ_LOG(log, foundation::log::event_note)
            << "Ignore unknown KNOB: " << name << value << "; Error: " << e.what();
        return fallback;
    }
    if (k < 0) {
        // A count cannot be negative (as unsigned it would be huge).
        KQ_LOG(log, foundation::log::event_note)
            << "Ignore invalid KNOB: " << name << "=" << value << "; Error: negative value";
        return fallback;
    }

    std::size_t count = cores;
    const auto knobbed = static_cast<std::size_t>(k);
    if (chosenThreads) {
        count = knobbed;
    } else if (knobbed == 0) {
        KQ_LOG(log, foundation::log::event_note)
            << "Ignore invalid KNOB: " << kSessionsKnob << " cannot be 0.";
    } else {
        count = cores / knobbed;
        KQ_LOG(log, foundation::log::event_note) << " suggested_knobbed_val=" << count;
    }
    KQ_LOG(log, foundation::log::event_note) << " knob=" << k << " num_threads=" << count;

    bool multithread = true;
    if (count <= 1) {
        count = 1;
        multithread = false;
        KQ_LOG(log, foundation::log::event_note)
            << "Disabling computational multithreading because of " << name;
    }
    return {count, multithread};
}

}  // namespace

// The process's thread policy; every field is guarded by mutex_.
class ThreadingState {
  public:
    ThreadingState();
    ~ThreadingState();
    ThreadingState(const ThreadingState&) = delete;
    ThreadingState& operator=(const ThreadingState&) = delete;

    void initialize(bool multithread);
    void setNumThreads(std::size_t n);

    std::size_t numThreads() {
        std::lock_guard<std::mutex> lock(mutex_);
        return num_threads_;
    }
    bool useMultithread() {
        std::lock_guard<std::mutex> lock(mutex_);
        return use_multithread_;
    }
    bool hasMathLibraryCallback() {
        std::lock_guard<std::mutex> lock(mutex_);
        return mathLibraryCallback_ != nullptr;
    }
    // Returns whether the state is still uninitialized.
    bool setMathLibraryCallback(MathLibraryCallback callback) {
        std::lock_guard<std::mutex> lock(mutex_);
        mathLibraryCallback_ = callback;
        return !initialized_;
    }

  private:
    // A call of the math library's callback, made once mutex_ is released.
    struct Notice {
        MathLibraryCallback callback;
        bool enabled;
        std::size_t threads;
    };

    // Applies the count; leaves in fNotice the callback to make, if any.
    void applyNumThreads_();
    static void notify(const std::optional<Notice>& notice);

    std::mutex mutex_;
    bool initialized_ = false;
    MathLibraryCallback mathLibraryCallback_;
    bool use_multithread_ = true;
    std::size_t num_threads_ = 1;
    std::unique_ptr<tbb::global_control> globalControl_;
    std::optional<Notice> fNotice;
};

ThreadingState::ThreadingState() : mathLibraryCallback_(gPendingCallback.load()) {
    const DefaultThreading initial = computeDefaultThreading();
    num_threads_ = initial.count;
    use_multithread_ = initial.multithread;
    if (num_threads_ > kMaxThreads) {
        KQ_LOG(logger(), foundation::log::event_note)
            << "Requested number of computational threads " << num_threads_
            << " is too big. Setting number of threads to the limit " << kMaxThreads;
        num_threads_ = kMaxThreads;
    }
    KQ_LOG(logger(), foundation::log::event_note)
        << " num_threads_=" << num_threads_ << " use_multithread_=" << flag(use_multithread_);
}

ThreadingState::~ThreadingState() {
    // The limit stays in force until the process ends.
    if (globalControl_) {
        gAbandonedControl.store(globalControl_.release());
    }
}

void ThreadingState::initialize(bool multithread) {
    foundation::log::ScopedFunctionTrace trace(logger(), __PRETTY_FUNCTION__);
    KQ_LOG(logger(), foundation::log::event_detail) << " multithread=" << flag(multithread);
    std::optional<Notice> notice;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (!multithread) {
            num_threads_ = 1;
            use_multithread_ = false;
            KQ_LOG(logger(), foundation::log::event_notice)
                << "Disabling computational multithreading";
        }
        initialized_ = true;
        applyNumThreads_();
        notice = std::exchange(fNotice, std::nullopt);
    }
    notify(notice);
}

void ThreadingState::setNumThreads(std::size_t n) {
    foundation::log::ScopedFunctionTrace trace(logger(), __PRETTY_FUNCTION__);
    KQ_LOG(logger(), foundation::log::event_detail) << " nThreads=" << n;
    std::optional<Notice> notice;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (n > kMaxThreads) {
            KQ_LOG(logger(), foundation::log::event_notice)
                << "Requested number of computational threads " << n
                << " is too big. Setting number of threads to the limit " << kMaxThreads;
            n = kMaxThreads;
        } else if (n == 0) {
            // The scheduler refuses a parallelism of 0.
            KQ_LOG(logger(), foundation::log::event_notice)
                << "Requested number of computational threads 0 is too small. Setting number "
                   "of threads to 1";
            n = 1;
        }
        num_threads_ = n;
        applyNumThreads_();
        notice = std::exchange(fNotice, std::nullopt);
    }
    notify(notice);
}

void ThreadingState::applyNumThreads_() {
    foundation::log::ScopedFunctionTrace trace(logger(), __PRETTY_FUNCTION__);
    KQ_LOG(logger(), foundation::log::event_debug)
        << " initialized_=" << flag(initialized_) << " use_multithread_=" << flag(use_multithread_)
        << " num_threads_=" << num_threads_;
    fNotice.reset();
    if (!initialized_) {
        return;
    }
    // The new limit is in force before the old one ends.
    auto replaced = std::make_unique<tbb::global_control>(
        tbb::global_control::max_allowed_parallelism, num_threads_);
    globalControl_.swap(replaced);
    replaced.reset();
    KQ_LOG(logger(), foundation::log::event_notice)
        << "TBB Global Control applied with " << num_threads_ << " threads";
    // Called on the interpreter thread only, once mutex_ is released.
    if (utIsSignalThread() && mathLibraryCallback_ != nullptr) {
        fNotice = Notice{mathLibraryCallback_, use_multithread_,
                         use_multithread_ ? num_threads_ : std::numeric_limits<std::size_t>::max()};
    }
}

void ThreadingState::notify(const std::optional<Notice>& notice) {
    if (!notice) {
        return;
    }
    notice->callback(notice->enabled, notice->threads);
    KQ_LOG(logger(), foundation::log::event_notice) << "Math library callback completed";
}

namespace {

ThreadingState& state() {
    return services::common::perMachine<ThreadingState, services::common::ProcessScope>();
}

matrix::array_ptr doubleScalar(double value) {
    matrix::array_ptr result(oxCreateDoubleScalar(value));
    if (!result) {
        throw std::bad_alloc();
    }
    return result;
}

void printCoreReport() {
    try {
        foundation::core::system::CpuInfo info;
        info.refresh();
        const std::size_t assigned = info.getNumAssignedLogicalCores();
        std::cout << "ORVANE detected: " << info.getNumPhysicalCores() << " physical cores."
                  << std::endl;
        std::cout << "ORVANE detected: " << info.getNumLogicalCores() << " logical cores."
                  << std::endl;
        std::cout << "ORVANE was assigned: " << assigned << " logical cores by the OS."
                  << std::endl;
        std::cout << "ORVANE is using: "
                  << foundation::core::system::getAvailableConcurrency(info, false)
                  << " logical cores." << std::endl;
        if (info.isHyperThreadingEnabled()) {
            std::cout << "ORVANE is not using all logical cores because hyper-threading is "
                         "enabled."
                      << std::endl;
        }
        if (assigned < info.getNumPhysicalCores()) {
            std::cout << "ORVANE is not using all logical cores because Operating System "
                         "restricted the number of cores to: "
                      << assigned << "." << std::endl;
        }
    } catch (const std::exception& e) {
        std::cout << "ORVANE is not able to retrieve processor information from the Operating "
                     "System:\n"
                  << boost::diagnostic_information(e) << "\n";
    }
}

}  // namespace

void computationalThreadsInit(bool multithread) {
    state().initialize(multithread);
}

void setNumComputationalThreads(std::size_t n) {
    state().setNumThreads(n);
}

std::size_t getNumComputationalThreads() {
    return state().numThreads();
}

std::size_t getMaxNumComputationalThreads() {
    return kMaxThreads;
}

std::size_t getNumProcessors() {
    return utGetNumAllCores();
}

std::size_t getDefaultNumberOfComputationalThreads() {
    return computeDefaultThreading().count;
}

bool isORVANEThreadingEnabled() {
    return state().useMultithread();
}

bool isMathLibraryThreadingEnabled() {
    return state().hasMathLibraryCallback();
}

bool setMathLibraryCallback(MathLibraryCallback callback) {
    gPendingCallback.exchange(callback);
    if (!services::common::hasMachine<services::common::ProcessScope>()) {
        return true;
    }
    return state().setMathLibraryCallback(callback);
}

namespace {

// A refused count as the user gave it (truncated toward zero), not the int it
// saturates to; only a value beyond the 64-bit range is named by its limit.
std::int64_t givenCount(const oxArray* value) {
    const double whole = std::trunc(oxGetScalar(value));
    if (!(whole > -9223372036854775808.0)) {  // NaN included
        return std::numeric_limits<std::int64_t>::min();
    }
    return static_cast<std::int64_t>(whole);
}

}  // namespace

void feature_num_threads(int nlhs, oxArray** plhs, int nrhs, oxArray** prhs) {
    services::state::detail::checkBuiltinArgs(nlhs, 2, nrhs, 0, 1);
    ThreadingState& threading = state();
    if (nrhs == 1) {
        if (svIsTasksMode()) {
            services::detail::throwUserError(ORVANE::Multicore::CannotChangeNumThreadsHere());
        }
        if (!threading.useMultithread()) {
            services::detail::throwUserError(ORVANE::Multicore::MultithreadingDisabled());
        }
        const int requested = matrix::detail::noninlined::ox_array_api::oxGetScalarInt(prhs[0]);
        if (requested < 0) {
            services::detail::throwUserError(
                ORVANE::Multicore::IllegalNumComputationalThreads(givenCount(prhs[0])));
        }
        threading.setNumThreads(requested == 0 ? utGetNumAllCores()
                                               : static_cast<std::size_t>(requested));
    }
    matrix::array_ptr count = doubleScalar(static_cast<double>(threading.numThreads()));
    matrix::array_ptr mathLibrary;
    if (nlhs >= 2) {
        mathLibrary = doubleScalar(threading.hasMathLibraryCallback() ? 1.0 : 0.0);
    }
    plhs[0] = matrix::to_orvane(std::move(count));
    if (mathLibrary) {
        plhs[1] = matrix::to_orvane(std::move(mathLibrary));
    }
}

void feature_max_threads(int nlhs, oxArray** plhs, int nrhs, oxArray** /*prhs*/) {
    services::state::detail::checkBuiltinArgs(nlhs, 1, nrhs, 0, 0);
    plhs[0] = matrix::to_orvane(doubleScalar(static_cast<double>(kMaxThreads)));
}

void feature_num_cores(int nlhs, oxArray** plhs, int nrhs, oxArray** /*prhs*/) {
    services::state::detail::checkBuiltinArgs(nlhs, 1, nrhs, 0, 0);
    matrix::array_ptr cores = doubleScalar(static_cast<double>(utGetNumAllCores()));
    if (nlhs == 0) {
        printCoreReport();
    }
    plhs[0] = matrix::to_orvane(std::move(cores));
}

}  // namespace services::threading
