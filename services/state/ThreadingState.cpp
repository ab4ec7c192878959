/*
 * Decides how many computational threads the process uses and passes the number to oneTBB and to a
 * math library callback. The constructor takes a default from the core count and two environment
 * knobs, but nothing reaches the scheduler until initialize() runs; a setNumThreads() before that
 * is just recorded. Afterwards both go through applyNumThreads_(), which replaces the oneTBB limit
 * under mutex_ and may leave a Notice. The caller takes that Notice out and makes the callback
 * once the mutex is free.
 */
#include "services/state/ThreadingState.hpp"

#include <atomic>
#include <cstdint>
#include <exception>
#include <limits>
#include <stdexcept>
#include <string>
#include <utility>

#include <tbb/global_control.h>

#include <foundation/log/diagnostic_logger.hpp>
#include <foundation/log/trace.hpp>
#include <ut/ut.hpp>

#include "services/common/per_machine.hpp"
#include "services/state/core_topology.hpp"
#include "services/state/knob_value.hpp"

namespace services::threading {

namespace {

constexpr const char* kThreadsKnob = "ORVANE_CONCURRENT_THREADS";
constexpr const char* kSessionsKnob = "ORVANE_CONCURRENT_SESSIONS";

const foundation::log::basic_diagnostic_logger& logger() {
    return threadingLogger();
}

int flag(bool value) {
    return value ? 1 : 0;
}

// The callback the host registered last; the state takes it when it is made.
std::atomic<MathLibraryCallback> gPendingCallback{nullptr};

// Limits given up by a state that ended: they stay in force until the process
// ends (kept here so they remain reachable).
std::atomic<tbb::global_control*> gAbandonedControl{nullptr};

}  // namespace

DefaultThreading computeDefaultThreading() {
    const auto& log = logger();
    const std::size_t cores = detail::defaultCoreCount();
    // Returned when no knob is set or its value can't be used. Multithreading stays on in this
    // result even with a single core.
    const DefaultThreading fallback{cores, true};

    const std::optional<std::string> sessions = detail::knob(kSessionsKnob);
    const std::optional<std::string> threads = detail::knob(kThreadsKnob);
    const char* name = nullptr;
    std::string value;
    // Records how the number is to be read later: as a thread count, or as a count of sessions
    // that share the cores.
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
        k = detail::parseKnob(value);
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
        // Not limited to the number of cores. A value of 0 is accepted here and ends below as one
        // thread with multithreading off.
        count = knobbed;
    } else if (knobbed == 0) {
        // Also keeps the division below from dividing by zero; count stays at the number of cores.
        KQ_LOG(log, foundation::log::event_note)
            << "Ignore invalid KNOB: " << kSessionsKnob << " cannot be 0.";
    } else {
        // Integer division: 16 cores and 3 sessions give 5 threads each, while 4 cores and 8
        // sessions give 0, which is raised to 1 below.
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

const foundation::log::basic_diagnostic_logger& threadingLogger() {
    static const foundation::log::basic_diagnostic_logger channel(
        "services::threading::ThreadingState");
    return channel;
}

// A ThreadingState that already exists keeps the callback it loaded; changing that one takes
// setMathLibraryCallback().
void setPendingMathLibraryCallback(MathLibraryCallback callback) {
    gPendingCallback.exchange(callback);
}

ThreadingState::ThreadingState() : mathLibraryCallback_(gPendingCallback.load()) {
    const DefaultThreading initial = computeDefaultThreading();
    num_threads_ = initial.count;
    use_multithread_ = initial.multithread;
    // A knob asking for 1000 threads ends up as 512 here.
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
        // Destroying the control would lift its limit, so the pointer is released from its owner
        // and parked instead.
        gAbandonedControl.store(globalControl_.release());
    }
}

// Passing false forces one thread. Passing true doesn't switch multithreading back on: if a knob
// set the count to 1, it stays off.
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
        // Has to be set before the next call, which returns without applying anything while it is
        // false.
        initialized_ = true;
        applyNumThreads_();
        // Taking the notice out under the lock means it is delivered once, by the thread that
        // caused it.
        notice = std::exchange(fNotice, std::nullopt);
    }
    // The mutex is free by now, so the callback may query this state without blocking on a lock
    // its own thread holds.
    notify(notice);
}

// Brings the count into the range 1 to 512 and leaves use_multithread_ as it is. Before
// initialize() the count is only stored, and initialize(false) later overwrites it with 1.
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

// The caller must hold mutex_. An old notice is cleared first, so an early return can't leave a
// stale one to be delivered.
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
    // oneTBB obeys the smallest limit among the live controls. Going from 4 to 8 threads therefore
    // takes effect when the old control is destroyed by the reset, and at no point is there no
    // limit.
    globalControl_.swap(replaced);
    replaced.reset();
    KQ_LOG(logger(), foundation::log::event_notice)
        << "TBB Global Control applied with " << num_threads_ << " threads";
    // Called on the interpreter thread only, once mutex_ is released.
    if (utIsSignalThread() && mathLibraryCallback_ != nullptr) {
        // The values are copied so that the call needs no lock later. With multithreading off, the
        // callback gets false and the largest std::size_t instead of the count.
        fNotice = Notice{mathLibraryCallback_, use_multithread_,
                         use_multithread_ ? num_threads_ : std::numeric_limits<std::size_t>::max()};
    }
}

// Static, so it can't touch the guarded fields by accident. The pointer needs no null test because
// a notice is made only for a callback that is set.
void ThreadingState::notify(const std::optional<Notice>& notice) {
    if (!notice) {
        return;
    }
    notice->callback(notice->enabled, notice->threads);
    KQ_LOG(logger(), foundation::log::event_notice) << "Math library callback completed";
}

// The first call runs the constructor, so the knobs and a pending callback have to be in place
// before it.
ThreadingState& threadingState() {
    return services::common::perMachine<ThreadingState, services::common::ProcessScope>();
}

}  // namespace services::threading
