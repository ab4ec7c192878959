#pragma once

// Thread message queues and message-retrieval hooks, in the form the
// library's task runner calls them.
//
// A thread gets a queue the first time it calls PeekMessageA or GetMessageA
// (or kqCreateMessageQueue); a queue holds at most kqGetMessageQueueLimit()
// messages (10,000 unless changed). Posting to a thread without a queue
// fails with 1444, to a full queue with 1816 (GetLastError, per thread).
// Hooks of kind WH_GETMESSAGE run on the queue's thread each time a message
// is retrieved, newest hook first, with wParam PM_REMOVE or PM_NOREMOVE and
// lParam the message; a hook passes the call on with CallNextHookEx.

#include <cstddef>
#include <cstdint>
#include <vector>

#include <platform/api.hpp>

using DWORD = std::uint32_t;
using UINT = std::uint32_t;
using BOOL = int;
using WPARAM = std::uintptr_t;
using LPARAM = std::intptr_t;
using LRESULT = std::intptr_t;
using HWND = void*;
using HINSTANCE = void*;
struct HHOOK__;
using HHOOK = HHOOK__*;
using HOOKPROC = LRESULT (*)(int code, WPARAM wParam, LPARAM lParam);

struct MSG {
    HWND hwnd = nullptr;
    UINT message = 0;
    WPARAM wParam = 0;
    LPARAM lParam = 0;
};

inline constexpr int WH_GETMESSAGE = 3;
inline constexpr int HC_ACTION = 0;
inline constexpr UINT PM_NOREMOVE = 0;
inline constexpr UINT PM_REMOVE = 1;
inline constexpr UINT WM_QUIT = 0x0012;
inline constexpr DWORD ERROR_INVALID_THREAD_ID = 1444;
inline constexpr DWORD ERROR_NOT_ENOUGH_QUOTA = 1816;
inline constexpr DWORD ERROR_INVALID_HOOK_HANDLE = 1404;
inline constexpr DWORD ERROR_INVALID_PARAMETER = 87;

// A process-unique id of the calling thread (never 0).
KQ_PLATFORM_API DWORD GetCurrentThreadId();
KQ_PLATFORM_API DWORD GetLastError();
KQ_PLATFORM_API void SetLastError(DWORD code);

// Queues a message for the thread; FALSE (and the last error) on failure.
KQ_PLATFORM_API BOOL PostThreadMessageA(DWORD threadId, UINT message, WPARAM wParam, LPARAM lParam);
// Waits for the next message of the calling thread in [filterMin, filterMax]
// (0, 0: any) and removes it; 0 for WM_QUIT, else nonzero.
KQ_PLATFORM_API BOOL GetMessageA(MSG* msg, HWND hwnd, UINT filterMin, UINT filterMax);
// The next such message without waiting: FALSE when there is none; removed
// with PM_REMOVE.
KQ_PLATFORM_API BOOL PeekMessageA(MSG* msg, HWND hwnd, UINT filterMin, UINT filterMax,
                                  UINT removeFlags);

// Installs a WH_GETMESSAGE hook on the thread (which must have a queue);
// null (last error set) otherwise.
KQ_PLATFORM_API HHOOK SetWindowsHookExA(int idHook, HOOKPROC proc, HINSTANCE module,
                                        DWORD threadId);
KQ_PLATFORM_API LRESULT CallNextHookEx(HHOOK hook, int code, WPARAM wParam, LPARAM lParam);
KQ_PLATFORM_API BOOL UnhookWindowsHookEx(HHOOK hook);

// Gives the calling thread its queue now.
KQ_PLATFORM_API void kqCreateMessageQueue();
// The bound of queues made from now on (tests); the current bound.
KQ_PLATFORM_API void kqSetMessageQueueLimit(std::size_t limit);
KQ_PLATFORM_API std::size_t kqGetMessageQueueLimit();
// Removes the messages in [filterMin, filterMax] from another thread's queue
// (or the caller's) and returns them, oldest first; no hooks run. The task
// runner uses it to take back what it posted when it stops.
KQ_PLATFORM_API std::vector<MSG> kqRemoveThreadMessages(DWORD threadId, UINT filterMin,
                                                        UINT filterMax);
// Tests: the next PostThreadMessageA of the process fails with `code` (0: none).
KQ_PLATFORM_API void kqFailNextPost(DWORD code);
