#pragma once

// The process's computational thread policy: the default rule, the count, and
// its hand-over to oneTBB and to the host's math library. Member names are
// those the system's interface gives.

#include <cstddef>
#include <memory>
#include <mutex>
#include <optional>

#include <tbb/global_control.h>

#include <services/state/nthreads.hpp>

namespace foundation::log {
class basic_diagnostic_logger;
}

namespace services::threading {

inline constexpr std::size_t kMaxThreads = 512;

// The channel of every record of the thread policy.
const foundation::log::basic_diagnostic_logger& threadingLogger();

// The callback the host registered last; the state takes it when it is made.
void setPendingMathLibraryCallback(MathLibraryCallback callback);

// The default count and whether multithreading is on, from the processor and
// the two environment knobs. Writes its findings to the channel.
struct DefaultThreading {
    std::size_t count;
    bool multithread;
};
DefaultThreading computeDefaultThreading();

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

// The one state of the process, made on first use.
ThreadingState& threadingState();

}  // namespace services::threading
