// Thread message queues and message-retrieval hooks.

#include <windows/user32.hpp>

#include <string>
#include <thread>

#include <gtest/gtest.h>

namespace {

std::string gCalls;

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
    std::thread other([&] { target = GetCurrentThreadId(); });
    other.join();
    EXPECT_FALSE(PostThreadMessageA(target, 0x400, 0, 0));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_THREAD_ID);

    kqSetMessageQueueLimit(2);
    kqCreateMessageQueue();
    const DWORD self = GetCurrentThreadId();
    EXPECT_NE(self, 0u);
    EXPECT_TRUE(PostThreadMessageA(self, 0x400, 1, 0));
    EXPECT_TRUE(PostThreadMessageA(self, 0x401, 2, 0));
    EXPECT_FALSE(PostThreadMessageA(self, 0x402, 3, 0));
    EXPECT_EQ(GetLastError(), ERROR_NOT_ENOUGH_QUOTA);
    MSG msg;
    EXPECT_TRUE(PeekMessageA(&msg, nullptr, 0x401, 0x401, PM_NOREMOVE));
    EXPECT_EQ(msg.wParam, 2u);
    EXPECT_TRUE(PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE));
    EXPECT_EQ(msg.message, 0x400u);
    EXPECT_TRUE(GetMessageA(&msg, nullptr, 0, 0));
    EXPECT_EQ(msg.message, 0x401u);
    EXPECT_FALSE(PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE));
    EXPECT_TRUE(PostThreadMessageA(self, WM_QUIT, 0, 0));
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
    EXPECT_EQ(SetWindowsHookExA(2, &first, nullptr, self), nullptr);
}

TEST(User32, HookOnAThreadWithoutAQueueIsRefused) {
    DWORD target = 0;
    std::thread other([&] { target = GetCurrentThreadId(); });
    other.join();
    EXPECT_EQ(SetWindowsHookExA(WH_GETMESSAGE, &first, nullptr, target), nullptr);
    EXPECT_EQ(GetLastError(), ERROR_INVALID_THREAD_ID);
}

}  // namespace
