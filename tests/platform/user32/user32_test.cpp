// Thread message queues and message-retrieval hooks.

#include <windows/user32.hpp>

#include <string>
#include <future>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

namespace {

// Call log shared by both hooks. The hook test expects it to be empty at its first retrieval and
// clears it before the second round.
std::string gCalls;

// Logs w because it carries the removal flag: 0 when the message stays queued, 1 when it is taken.
// CallNextHookEx passes the call on to the hook installed before this one.
LRESULT first(int code, WPARAM w, LPARAM l) {
    gCalls += "first" + std::to_string(w) + " ";
    return CallNextHookEx(nullptr, code, w, l);
}
LRESULT second(int code, WPARAM w, LPARAM l) {
    gCalls += "second ";
    return CallNextHookEx(nullptr, code, w, l) + 1;
}

TEST(User32, PostingNeedsAQueueAndRespectsItsBound) {
    DWORD target = 0;
    // This thread ends without creating a queue. The join makes target readable here and ensures
    // that the id belongs to a finished thread.
    std::thread other([&] { target = GetCurrentThreadId(); });
    other.join();
    EXPECT_FALSE(PostThreadMessageA(target, 0x400, 0, 0));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_THREAD_ID);

    // With a bound of 2 the third post fails for lack of quota, a different error from the one for
    // a thread without a queue.
    kqSetMessageQueueLimit(2);
    kqCreateMessageQueue();
    const DWORD self = GetCurrentThreadId();
    EXPECT_NE(self, 0u);
    EXPECT_TRUE(PostThreadMessageA(self, 0x400, 1, 0));
    EXPECT_TRUE(PostThreadMessageA(self, 0x401, 2, 0));
    EXPECT_FALSE(PostThreadMessageA(self, 0x402, 3, 0));
    EXPECT_EQ(GetLastError(), ERROR_NOT_ENOUGH_QUOTA);
    MSG msg;
    // The filter skips the older 0x400 message, and PM_NOREMOVE leaves both queued. The unfiltered
    // calls that follow therefore still see 0x400 first, then 0x401.
    EXPECT_TRUE(PeekMessageA(&msg, nullptr, 0x401, 0x401, PM_NOREMOVE));
    EXPECT_EQ(msg.wParam, 2u);
    EXPECT_TRUE(PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE));
    EXPECT_EQ(msg.message, 0x400u);
    EXPECT_TRUE(GetMessageA(&msg, nullptr, 0, 0));
    EXPECT_EQ(msg.message, 0x401u);
    EXPECT_FALSE(PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE));
    EXPECT_TRUE(PostThreadMessageA(self, WM_QUIT, 0, 0));
    // GetMessageA returns zero for WM_QUIT, although a message was retrieved.
    EXPECT_FALSE(GetMessageA(&msg, nullptr, 0, 0));
}

TEST(User32, HooksRunNewestFirstOnRetrievalWithTheRemovalFlag) {
    kqCreateMessageQueue();
    const DWORD self = GetCurrentThreadId();
    HHOOK a = SetWindowsHookExA(WH_GETMESSAGE, &first, nullptr, self);
    HHOOK b = SetWindowsHookExA(WH_GETMESSAGE, &second, nullptr, self);
    ASSERT_TRUE(a && b);
    PostThreadMessageA(self, 0x500, 0, 0);
    MSG msg;
    // The peek and the get each run the whole chain, newest hook first. The peek leaves the
    // message and logs "second first0 ", then the get removes it and logs "second first1 ".
    PeekMessageA(&msg, nullptr, 0, 0, PM_NOREMOVE);
    GetMessageA(&msg, nullptr, 0, 0);
    EXPECT_EQ(gCalls, "second first0 second first1 ");
    EXPECT_TRUE(UnhookWindowsHookEx(b));
    EXPECT_FALSE(UnhookWindowsHookEx(b));
    gCalls.clear();
    PostThreadMessageA(self, 0x500, 0, 0);
    GetMessageA(&msg, nullptr, 0, 0);
    EXPECT_EQ(gCalls, "first1 ");
    EXPECT_TRUE(UnhookWindowsHookEx(a));
    // The thread has a queue and the hook type is not WH_GETMESSAGE, so the null comes from the
    // type.
    EXPECT_EQ(SetWindowsHookExA(2, &first, nullptr, self), nullptr);
}

TEST(User32, HookOnAThreadWithoutAQueueIsRefused) {
    DWORD target = 0;
    std::thread other([&] { target = GetCurrentThreadId(); });
    other.join();
    EXPECT_EQ(SetWindowsHookExA(WH_GETMESSAGE, &first, nullptr, target), nullptr);
    EXPECT_EQ(GetLastError(), ERROR_INVALID_THREAD_ID);
}

// A queue whose thread took earlier messages over into its own batch: the
// newer ones posted after it stay behind them for every filter, another
// thread's removal finds both, and the bound counts both.
TEST(User32, MessagesTakenOverStayAheadOfNewerOnesForFiltersRemovalAndTheBound) {
    kqSetMessageQueueLimit(4);
    kqCreateMessageQueue();
    const DWORD self = GetCurrentThreadId();
    // Joining before the return makes posted readable and fixes the order of successive posts.
    const auto postFromAnotherThread = [self](UINT message, WPARAM w) {
        BOOL posted = 0;
        std::thread([&] { posted = PostThreadMessageA(self, message, w, 0); }).join();
        return posted;
    };
    ASSERT_TRUE(PostThreadMessageA(self, 0x400, 1, 0));
    ASSERT_TRUE(PostThreadMessageA(self, 0x401, 2, 0));
    MSG msg;
    ASSERT_TRUE(PeekMessageA(&msg, nullptr, 0x401, 0x401, PM_NOREMOVE));  // takes both over
    EXPECT_EQ(msg.wParam, 2u);
    ASSERT_TRUE(postFromAnotherThread(0x401, 3));
    ASSERT_TRUE(postFromAnotherThread(0x402, 4));
    EXPECT_FALSE(postFromAnotherThread(0x403, 5));  // four queued: two taken over, two newer

    // Messages 2 and 3 both match the filter; the older one, already taken over, must win.
    // Messages 1, 3 and 4 remain.
    ASSERT_TRUE(GetMessageA(&msg, nullptr, 0x401, 0x401));
    EXPECT_EQ(msg.wParam, 2u);
    std::vector<MSG> removed;
    // The range 0x400 to 0x401 covers message 1 from the taken-over batch and message 3 from the
    // newer ones. Message 4 is 0x402 and stays for the peek below.
    std::thread([&] { removed = kqRemoveThreadMessages(self, 0x400, 0x401); }).join();
    ASSERT_EQ(removed.size(), 2u);
    EXPECT_EQ(removed[0].wParam, 1u);
    EXPECT_EQ(removed[1].wParam, 3u);
    ASSERT_TRUE(PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE));
    EXPECT_EQ(msg.wParam, 4u);
    EXPECT_FALSE(PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE));
    // Puts a large bound in place so that tests run afterwards in this process are not held to 4.
    kqSetMessageQueueLimit(10000);
}

// Posting remembers its target queue; once that thread has ended, a post
// to it fails as to any thread without a queue.
TEST(User32, PostingToAThreadWhoseQueueEndedFails) {
    std::promise<DWORD> started;
    std::thread other([&] {
        // The queue must exist before the id is published, or the first post could find none.
        kqCreateMessageQueue();
        started.set_value(GetCurrentThreadId());
        MSG msg;
        // Waits for the first post, which keeps the thread and its queue alive until that post has
        // been made.
        EXPECT_TRUE(GetMessageA(&msg, nullptr, 0, 0));
    });
    const DWORD target = started.get_future().get();
    EXPECT_TRUE(PostThreadMessageA(target, 0x400, 0, 0));
    other.join();
    EXPECT_FALSE(PostThreadMessageA(target, 0x400, 0, 0));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_THREAD_ID);
}

}  // namespace
