// Work packets posted from several threads run on the OS event thread.

#include <services/system_events/TaskRunner.hpp>

#include <atomic>
#include <future>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include <windows/user32.hpp>

#include "services/system_events/clock.hpp"

namespace {

using services::system_events::detail::enqueuePacket;
using services::system_events::detail::Packet;
namespace runner = services::system_events::thisthread::friendAccess;

// What the packets and the test threads share. The mutex guards ran; thread is written on the
// runner's thread before any packet is removed there, and the counters are atomic because packets
// can be destroyed on other threads.
struct Record {
    std::mutex mutex;
    std::vector<std::string> ran;
    std::atomic<int> destroyed{0};
    std::atomic<int> aliveSeen{0};
    DWORD thread = 0;
    std::atomic<bool> wrongThread{false};
};

class Note : public Packet {
  public:
    Note(Record& r, std::string text, bool fail = false)
        : fR(r), fText(std::move(text)), fFail(fail) {}
    // Counts each packet that ends, whether it ran or not, so the tests can tell that a queued,
    // refused or failed packet was let go.
    ~Note() override { fR.destroyed.fetch_add(1); }
    void execute() override {
        if (GetCurrentThreadId() != fR.thread) {
            fR.wrongThread = true;
        }
        // An empty check is not counted, so aliveSeen reaches the packet count only if each packet
        // was given a check that answers true while it runs.
        if (fAlive && fAlive()) {
            fR.aliveSeen.fetch_add(1);
        }
        std::lock_guard lock(fR.mutex);
        fR.ran.push_back(fText);
        // Thrown after the text is stored, so a failing packet still shows in ran.
        if (fFail) {
            throw std::runtime_error("packet");
        }
    }
    void setAliveCheck(std::function<bool()> alive) override { fAlive = std::move(alive); }

  private:
    Record& fR;
    std::string fText;
    bool fFail;
    std::function<bool()> fAlive;
};

// A message thread that runs the task runner until told to quit.
class MessageThread {
  public:
    // Returns only after the new thread has started the runner and handed over its id, so the
    // caller can post at once.
    explicit MessageThread(Record& r) : fRecord(r) {
        std::promise<DWORD> started;
        auto id = started.get_future();
        fThread = std::thread([this, &started] {
            runner::startTaskRunner();
            fRecord.thread = GetCurrentThreadId();
            started.set_value(GetCurrentThreadId());
            MSG msg;
            // The body is empty because removing a packet's message is what runs it; WM_QUIT makes
            // GetMessageA return 0 and ends the loop.
            while (GetMessageA(&msg, nullptr, 0, 0)) {
            }
            fOnThread = runner::isOsEventThread();
            runner::stopTaskRunner();
        });
        fId = id.get();
    }
    // Must be called once before destruction, since destroying a std::thread that is still
    // joinable ends the program. The join also makes fOnThread and the record readable without a
    // lock.
    void quit() {
        PostThreadMessageA(fId, WM_QUIT, 0, 0);
        fThread.join();
    }
    DWORD id() const { return fId; }
    bool wasOsEventThread() const { return fOnThread; }

  private:
    Record& fRecord;
    std::thread fThread;
    DWORD fId = 0;
    bool fOnThread = false;
};

TEST(TaskRunnerThreads, PacketsFromSeveralThreadsRunInOrderOnTheRunnerThread) {
    Record r;
    MessageThread loop(r);
    EXPECT_FALSE(runner::isOsEventThread());
    std::vector<std::thread> posters;
    for (int t = 0; t < 4; ++t) {
        posters.emplace_back([&r, t] {
            for (int i = 0; i < 100; ++i) {
                // Packet 50 of each poster throws, so four of the 400 fail and the ones behind
                // them must still run.
                enqueuePacket(std::make_unique<Note>(r, std::to_string(t) + ":" + std::to_string(i),
                                                     i == 50));
            }
        });
    }
    // With the posters joined first, all 400 packets are posted before WM_QUIT.
    for (std::thread& p : posters) {
        p.join();
    }
    loop.quit();
    EXPECT_TRUE(loop.wasOsEventThread());
    EXPECT_FALSE(r.wrongThread);
    ASSERT_EQ(r.ran.size(), 400u);
    EXPECT_EQ(r.destroyed.load(), 400);
    EXPECT_EQ(r.aliveSeen.load(), 400);
    // Each poster's packets in its own order, a failing packet included.
    for (int t = 0; t < 4; ++t) {
        int next = 0;
        for (const std::string& s : r.ran) {
            // Matches a prefix: for t = 2 it picks "2:0" to "2:99". Order is checked per poster
            // because the four threads may interleave in any way.
            if (s.rfind(std::to_string(t) + ":", 0) == 0) {
                EXPECT_EQ(s, std::to_string(t) + ":" + std::to_string(next));
                ++next;
            }
        }
        EXPECT_EQ(next, 100);
    }
}

std::vector<long long> gSleeps;
// Replaces the real wait, so a full backoff of 51150 ms in total passes at once.
void recordSleep(std::chrono::milliseconds d) {
    gSleeps.push_back(d.count());
}

TEST(TaskRunnerThreads, AFullQueueBacksOffTenTimesThenFailsAndPacketsLeftAtStopAreDestroyed) {
    Record r;
    kqSetMessageQueueLimit(3);
    std::promise<void> ready;
    std::promise<void> release;
    auto releaseFuture = release.get_future();
    DWORD id = 0;
    std::thread loop([&] {
        runner::startTaskRunner();
        r.thread = GetCurrentThreadId();
        id = GetCurrentThreadId();
        ready.set_value();
        // The thread stays here without removing messages, which keeps the queue full once three
        // packets are in it.
        releaseFuture.wait();
        runner::stopTaskRunner();
    });
    ready.get_future().wait();
    services::system_events::detail::setSleep(&recordSleep);
    for (int i = 0; i < 3; ++i) {
        enqueuePacket(std::make_unique<Note>(r, "queued"));
    }
    try {
        enqueuePacket(std::make_unique<Note>(r, "refused"));
        ADD_FAILURE();
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "services::system_events - Windows message queue is full");
    }
    // The wait doubles from 50 ms: the tenth is 50 * 512 = 25600.
    EXPECT_EQ(gSleeps,
              (std::vector<long long>{50, 100, 200, 400, 800, 1600, 3200, 6400, 12800, 25600}));
    // Only the refused packet is gone by now; the three queued ones still wait.
    EXPECT_EQ(r.destroyed.load(), 1);
    // A second call starts again at 50 ms.
    gSleeps.clear();
    EXPECT_THROW(enqueuePacket(std::make_unique<Note>(r, "refused")), std::runtime_error);
    EXPECT_EQ(gSleeps.front(), 50);
    services::system_events::detail::setSleep(nullptr);
    release.set_value();
    loop.join();
    EXPECT_TRUE(r.ran.empty());
    // Two refused packets plus the three still queued when the runner stopped make five, and none
    // of them ran.
    EXPECT_EQ(r.destroyed.load(), 5);
    kqSetMessageQueueLimit(10000);
}

TEST(TaskRunnerThreads, PostingErrorsNameTheirCause) {
    Record r;
    // A runner whose thread has ended: its queue is gone.
    std::thread gone([] { runner::startTaskRunner(); });
    gone.join();
    try {
        enqueuePacket(std::make_unique<Note>(r, "x"));
        ADD_FAILURE();
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "services::system_events - thread ID not valid.");
    }
    // Makes the next post fail with code 5, which the message shows in hexadecimal in place of the
    // thread error above.
    kqFailNextPost(5);
    try {
        enqueuePacket(std::make_unique<Note>(r, "y"));
        ADD_FAILURE();
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "services::system_events - unknown error code: 0x5");
    }
    EXPECT_EQ(r.destroyed.load(), 2);
    // Removes the runner that the ended thread left behind, so that it does not reach into later
    // tests.
    runner::stopTaskRunner();
}

TEST(TaskRunnerThreads, StoppingFromAnotherThreadDestroysQueuedPacketsUnrun) {
    Record r;
    std::promise<void> ready;
    std::promise<void> release;
    auto releaseFuture = release.get_future();
    std::thread loop([&] {
        runner::startTaskRunner();
        r.thread = GetCurrentThreadId();
        ready.set_value();
        releaseFuture.wait();
        MSG msg;
        // Runs only after the stop, as release is set later: the two posted packets must no longer
        // be there to remove.
        EXPECT_FALSE(PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE));
    });
    ready.get_future().wait();
    enqueuePacket(std::make_unique<Note>(r, "a"));
    enqueuePacket(std::make_unique<Note>(r, "b"));
    runner::stopTaskRunner();
    // Checked before the loop thread is released, so the packets must be gone by the time
    // stopTaskRunner returns to this other thread.
    EXPECT_EQ(r.destroyed.load(), 2);
    release.set_value();
    loop.join();
    EXPECT_TRUE(r.ran.empty());
}

TEST(TaskRunnerThreads, WithoutARunnerPostingFailsAndThePacketIsDestroyed) {
    Record r;
    EXPECT_FALSE(runner::isOsEventThread());
    // Stopping with no runner must pass quietly. The post then throws std::logic_error, a
    // different family from the std::runtime_error of a failed post.
    runner::stopTaskRunner();
    EXPECT_THROW(enqueuePacket(std::make_unique<Note>(r, "x")), std::logic_error);
    EXPECT_EQ(r.destroyed.load(), 1);
}

TEST(TaskRunnerThreads, APacketPostedOnTheRunnerThreadRunsAtTheNextRemoval) {
    Record r;
    std::thread loop([&] {
        runner::startTaskRunner();
        r.thread = GetCurrentThreadId();
        enqueuePacket(std::make_unique<Note>(r, "self"));
        // Posting from the runner's own thread queues the packet too and does not run it inside
        // enqueuePacket.
        EXPECT_TRUE(r.ran.empty());
        MSG msg;
        // PM_NOREMOVE reports the message but leaves it queued, so the packet must not run yet.
        EXPECT_TRUE(PeekMessageA(&msg, nullptr, 0, 0, PM_NOREMOVE));
        EXPECT_TRUE(r.ran.empty());
        // The removal runs the packet and still hands its message to the caller, which is why msg
        // can be checked below.
        EXPECT_TRUE(PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE));
        EXPECT_EQ(r.ran, (std::vector<std::string>{"self"}));
        EXPECT_EQ(msg.message, services::system_events::kPacketMessage);
        runner::stopTaskRunner();
    });
    loop.join();
    EXPECT_EQ(r.destroyed.load(), 1);
}

}  // namespace
