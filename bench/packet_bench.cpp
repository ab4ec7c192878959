// Work packets posted from 1, 4 and 8 threads and run on the runner's
// message thread, against a plain mutex-and-condition-variable queue doing
// the same work (one consumer thread), in one run. Each iteration posts
// kPackets packets in all and waits until every one has run; items/s is
// packets per second. The message queue is made large enough that posting
// never backs off.

#include <benchmark/benchmark.h>

#include <atomic>
#include <condition_variable>
#include <deque>
#include <future>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include <services/system_events/TaskRunner.hpp>
#include <windows/user32.hpp>

namespace {

// Must divide evenly by each thread count used below (40000, 10000 and 5000 packets a thread).
// With 3 threads only 39999 would be posted, and the loops that wait for the target would never
// end.
constexpr int kPackets = 40000;

// Shared by both benchmarks and never reset: each pass takes its target from the current value,
// which works because a pass ends only after its own packets have run.
std::atomic<long long> gRan{0};

// The work is a single atomic increment, so the time measured is almost wholly that of queueing
// and handing over. The alive check is stored but not consulted by execute().
class CountPacket final : public services::system_events::detail::Packet {
  public:
    void execute() override { gRan.fetch_add(1, std::memory_order_relaxed); }
    void setAliveCheck(std::function<bool()> alive) override { fAlive = std::move(alive); }

  private:
    std::function<bool()> fAlive;
};

// Owns the thread that runs the message loop. The constructor returns only once the task runner
// has started there, so packets can be posted right after it.
class Runner {
  public:
    Runner() {
        // 1 << 22 is 4,194,304, about a hundred times the packets of one pass.
        kqSetMessageQueueLimit(1 << 22);
        std::promise<DWORD> started;
        auto id = started.get_future();
        fThread = std::thread([&started] {
            services::system_events::thisthread::friendAccess::startTaskRunner();
            started.set_value(GetCurrentThreadId());
            MSG msg;
            // The loop dispatches nothing itself; it only keeps the thread inside GetMessageA,
            // which returns 0 on WM_QUIT and so leads to stopTaskRunner on the same thread that
            // started it.
            while (GetMessageA(&msg, nullptr, 0, 0)) {
            }
            services::system_events::thisthread::friendAccess::stopTaskRunner();
        });
        fId = id.get();
    }
    // The join must follow the quit message: without the message the loop would not end, and
    // destroying a thread that is still joinable terminates the process.
    ~Runner() {
        PostThreadMessageA(fId, WM_QUIT, 0, 0);
        fThread.join();
    }

  private:
    std::thread fThread;
    DWORD fId = 0;
};

// Returns when all packets are posted, not when they have run. The joins also keep post alive for
// the threads that hold it by reference.
template <class Post>
void postFromThreads(int threads, Post post) {
    std::vector<std::thread> posters;
    for (int t = 0; t < threads; ++t) {
        posters.emplace_back([&post, threads] {
            for (int i = 0; i < kPackets / threads; ++i) {
                post();
            }
        });
    }
    for (std::thread& p : posters) {
        p.join();
    }
}

void BM_TaskRunnerPackets(benchmark::State& state) {
    static Runner runner;
    const int threads = static_cast<int>(state.range(0));
    for (auto _ : state) {
        // Read before posting, since packets begin to run while others are still being posted.
        // From 80000 the target is 120000.
        const long long target = gRan.load() + kPackets;
        postFromThreads(threads, [] {
            services::system_events::detail::enqueuePacket(std::make_unique<CountPacket>());
        });
        while (gRan.load(std::memory_order_relaxed) < target) {
            std::this_thread::yield();
        }
    }
    state.SetItemsProcessed(state.iterations() * kPackets);
}
// The work happens on other threads, so real time, not the benchmark thread's CPU time, has to set
// the iteration count and items/s.
BENCHMARK(BM_TaskRunnerPackets)
    ->Arg(1)
    ->Arg(4)
    ->Arg(8)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);

// The peer: a mutex and a condition variable over a deque of packets.
class PlainQueue {
  public:
    PlainQueue() {
        fConsumer = std::thread([this] {
            for (;;) {
                std::unique_ptr<services::system_events::detail::Packet> p;
                {
                    std::unique_lock lock(fMutex);
                    // The predicate covers spurious wake-ups and a notification sent before the
                    // wait began.
                    fReady.wait(lock, [this] { return fStop || !fItems.empty(); });
                    // Empty here means fStop is set, so packets still queued at shutdown are run
                    // before the thread leaves.
                    if (fItems.empty()) {
                        return;
                    }
                    p = std::move(fItems.front());
                    fItems.pop_front();
                }
                // Run after the lock is released, so posters are not held up by a packet's work.
                p->execute();
            }
        });
    }
    ~PlainQueue() {
        {
            // Setting fStop under the mutex keeps the consumer from missing it between testing the
            // predicate and going to sleep.
            std::lock_guard lock(fMutex);
            fStop = true;
        }
        fReady.notify_one();
        fConsumer.join();
    }
    void post(std::unique_ptr<services::system_events::detail::Packet> p) {
        // Done before the push: once the packet is in the queue the consumer may take and destroy
        // it at any moment.
        p->setAliveCheck([] { return true; });
        {
            std::lock_guard lock(fMutex);
            fItems.push_back(std::move(p));
        }
        fReady.notify_one();
    }

  private:
    std::mutex fMutex;
    std::condition_variable fReady;
    std::deque<std::unique_ptr<services::system_events::detail::Packet>> fItems;
    bool fStop = false;
    std::thread fConsumer;
};

void BM_PlainMutexQueue(benchmark::State& state) {
    static PlainQueue queue;
    const int threads = static_cast<int>(state.range(0));
    for (auto _ : state) {
        const long long target = gRan.load() + kPackets;
        postFromThreads(threads, [] { queue.post(std::make_unique<CountPacket>()); });
        while (gRan.load(std::memory_order_relaxed) < target) {
            std::this_thread::yield();
        }
    }
    state.SetItemsProcessed(state.iterations() * kPackets);
}
BENCHMARK(BM_PlainMutexQueue)->Arg(1)->Arg(4)->Arg(8)->UseRealTime()->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
