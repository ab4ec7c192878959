// Thread message queues with several posters, the owner and a removing
// thread at once.

#include <windows/user32.hpp>

#include <atomic>
#include <future>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

namespace {

constexpr int kPosters = 4;
constexpr int kEach = 1000;

// Posters post numbered messages (0x400) and others (0x500) while the owner
// retrieves 0x400 messages only and another thread keeps removing 0x500
// ones: every message arrives exactly once, each poster's in its order.
TEST(User32Threads, PostersOwnerAndRemoverSeeEveryMessageOnceInOrder) {
    kqSetMessageQueueLimit(1 << 20);
    std::promise<DWORD> started;
    std::promise<void> swept;  // the owner keeps its queue until then
    std::vector<std::vector<WPARAM>> got(kPosters);
    std::thread owner([&] {
        kqCreateMessageQueue();
        started.set_value(GetCurrentThreadId());
        MSG msg;
        for (int n = 0; n < kPosters * kEach; ++n) {
            ASSERT_TRUE(GetMessageA(&msg, nullptr, 0x400, 0x400));
            got[msg.wParam >> 16].push_back(msg.wParam & 0xFFFF);
        }
        swept.get_future().wait();
    });
    const DWORD id = started.get_future().get();
    std::atomic<bool> posting{true};
    std::atomic<int> removed{0};
    std::thread remover([&] {
        while (posting.load() || removed.load() < kPosters * kEach) {
            removed += static_cast<int>(kqRemoveThreadMessages(id, 0x500, 0x500).size());
            std::this_thread::yield();
        }
    });
    std::vector<std::thread> posters;
    for (int p = 0; p < kPosters; ++p) {
        posters.emplace_back([id, p] {
            for (int i = 0; i < kEach; ++i) {
                const WPARAM w = (static_cast<WPARAM>(p) << 16) | static_cast<WPARAM>(i);
                EXPECT_TRUE(PostThreadMessageA(id, 0x400, w, 0));
                EXPECT_TRUE(PostThreadMessageA(id, 0x500, w, 0));
            }
        });
    }
    for (std::thread& t : posters) {
        t.join();
    }
    posting = false;
    remover.join();
    swept.set_value();
    owner.join();
    EXPECT_EQ(removed.load(), kPosters * kEach);
    for (int p = 0; p < kPosters; ++p) {
        ASSERT_EQ(got[p].size(), static_cast<std::size_t>(kEach));
        for (int i = 0; i < kEach; ++i) {
            ASSERT_EQ(got[p][i], static_cast<WPARAM>(i));
        }
    }
    kqSetMessageQueueLimit(10000);
}

}  // namespace
