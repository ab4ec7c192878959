#include <windows/user32.hpp>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

struct HHOOK__ {
    DWORD thread;
    HOOKPROC proc;
};

namespace {

thread_local DWORD tLastError = 0;
std::atomic<DWORD> gNextThreadId{1};
std::atomic<std::size_t> gQueueLimit{10000};
std::atomic<DWORD> gFailNextPost{0};
std::atomic<std::uint64_t> gHookGeneration{1};  // bumped whenever a chain changes

struct Queue {
    std::mutex mutex;
    std::condition_variable ready;
    std::deque<MSG> messages;
    std::size_t limit;
};

struct Registry {
    std::mutex mutex;
    std::map<DWORD, std::shared_ptr<Queue>> queues;
    std::map<DWORD, std::vector<HHOOK>> hooks;  // newest first
    std::vector<HHOOK> retired;                 // removed handles a running chain may still hold
};

Registry& registry() {
    static Registry* r = new Registry();  // outlives every thread's last call
    return *r;
}

std::shared_ptr<Queue> findQueue(DWORD thread) {
    Registry& r = registry();
    std::lock_guard lock(r.mutex);
    const auto it = r.queues.find(thread);
    return it == r.queues.end() ? nullptr : it->second;
}

// The calling thread's queue, made on first use; dropped when the thread ends.
std::shared_ptr<Queue> ownQueue() {
    struct Owner {
        DWORD thread = 0;
        std::shared_ptr<Queue> queue;
        ~Owner() {
            if (queue) {
                Registry& r = registry();
                std::lock_guard lock(r.mutex);
                r.queues.erase(thread);
                const auto hooks = r.hooks.find(thread);
                if (hooks != r.hooks.end()) {
                    r.retired.insert(r.retired.end(), hooks->second.begin(), hooks->second.end());
                    r.hooks.erase(hooks);
                    gHookGeneration.fetch_add(1, std::memory_order_acq_rel);
                }
            }
        }
    };
    thread_local Owner owner;
    if (!owner.queue) {
        owner.thread = GetCurrentThreadId();
        owner.queue = std::make_shared<Queue>();
        owner.queue->limit = gQueueLimit.load();
        Registry& r = registry();
        std::lock_guard lock(r.mutex);
        r.queues[owner.thread] = owner.queue;
    }
    return owner.queue;
}

bool matches(const MSG& m, UINT min, UINT max) {
    return (min == 0 && max == 0) || (m.message >= min && m.message <= max);
}

// The hook chain being run on this thread, for CallNextHookEx.
struct ChainCall {
    const std::vector<HHOOK>* chain = nullptr;
    std::size_t next = 0;
};
thread_local ChainCall tChain;

LRESULT callFrom(const std::vector<HHOOK>& chain, std::size_t index, int code, WPARAM w, LPARAM l) {
    if (index >= chain.size()) {
        return 0;
    }
    const ChainCall saved = tChain;
    tChain = ChainCall{&chain, index + 1};
    struct Restore {
        ChainCall saved;
        ~Restore() { tChain = saved; }
    } restore{saved};
    return chain[index]->proc(code, w, l);
}

// Hook chains change rarely: each thread keeps a copy of its chain and takes
// a new one only when some chain changed since.
struct ChainCache {
    std::uint64_t generation = 0;
    std::shared_ptr<const std::vector<HHOOK>> chain;
};
thread_local ChainCache tChainCache;

void runHooks(MSG& msg, UINT removal) {
    const std::uint64_t generation = gHookGeneration.load(std::memory_order_acquire);
    if (tChainCache.generation != generation) {
        Registry& r = registry();
        std::lock_guard lock(r.mutex);
        const auto it = r.hooks.find(GetCurrentThreadId());
        tChainCache.chain =
            it == r.hooks.end() ? nullptr : std::make_shared<const std::vector<HHOOK>>(it->second);
        tChainCache.generation = gHookGeneration.load(std::memory_order_acquire);
    }
    // Held here: a hook that retrieves messages itself may renew the cache.
    const std::shared_ptr<const std::vector<HHOOK>> chain = tChainCache.chain;
    if (chain) {
        callFrom(*chain, 0, HC_ACTION, removal, reinterpret_cast<LPARAM>(&msg));
    }
}

bool take(Queue& q, MSG* msg, UINT min, UINT max, bool remove) {
    const auto it = std::find_if(q.messages.begin(), q.messages.end(),
                                 [&](const MSG& m) { return matches(m, min, max); });
    if (it == q.messages.end()) {
        return false;
    }
    *msg = *it;
    if (remove) {
        q.messages.erase(it);
    }
    return true;
}

}  // namespace

DWORD GetCurrentThreadId() {
    thread_local const DWORD id = gNextThreadId.fetch_add(1);
    return id;
}

DWORD GetLastError() {
    return tLastError;
}

void SetLastError(DWORD code) {
    tLastError = code;
}

BOOL PostThreadMessageA(DWORD threadId, UINT message, WPARAM wParam, LPARAM lParam) {
    if (const DWORD forced = gFailNextPost.exchange(0)) {
        SetLastError(forced);
        return 0;
    }
    const std::shared_ptr<Queue> q = findQueue(threadId);
    if (!q) {
        SetLastError(ERROR_INVALID_THREAD_ID);
        return 0;
    }
    {
        std::lock_guard lock(q->mutex);
        if (q->messages.size() >= q->limit) {
            SetLastError(ERROR_NOT_ENOUGH_QUOTA);
            return 0;
        }
        q->messages.push_back(MSG{nullptr, message, wParam, lParam});
    }
    q->ready.notify_one();
    return 1;
}

BOOL GetMessageA(MSG* msg, HWND, UINT filterMin, UINT filterMax) {
    const std::shared_ptr<Queue> q = ownQueue();
    {
        std::unique_lock lock(q->mutex);
        q->ready.wait(lock, [&] { return take(*q, msg, filterMin, filterMax, true); });
    }
    runHooks(*msg, PM_REMOVE);
    return msg->message == WM_QUIT ? 0 : 1;
}

BOOL PeekMessageA(MSG* msg, HWND, UINT filterMin, UINT filterMax, UINT removeFlags) {
    const std::shared_ptr<Queue> q = ownQueue();
    const bool remove = (removeFlags & PM_REMOVE) != 0;
    {
        std::lock_guard lock(q->mutex);
        if (!take(*q, msg, filterMin, filterMax, remove)) {
            return 0;
        }
    }
    runHooks(*msg, remove ? PM_REMOVE : PM_NOREMOVE);
    return 1;
}

HHOOK SetWindowsHookExA(int idHook, HOOKPROC proc, HINSTANCE, DWORD threadId) {
    if (idHook != WH_GETMESSAGE || proc == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    Registry& r = registry();
    std::lock_guard lock(r.mutex);
    if (r.queues.find(threadId) == r.queues.end()) {
        SetLastError(ERROR_INVALID_THREAD_ID);
        return nullptr;
    }
    HHOOK hook = new HHOOK__{threadId, proc};
    auto& chain = r.hooks[threadId];
    chain.insert(chain.begin(), hook);
    gHookGeneration.fetch_add(1, std::memory_order_acq_rel);
    return hook;
}

LRESULT CallNextHookEx(HHOOK, int code, WPARAM wParam, LPARAM lParam) {
    if (tChain.chain == nullptr) {
        return 0;
    }
    return callFrom(*tChain.chain, tChain.next, code, wParam, lParam);
}

BOOL UnhookWindowsHookEx(HHOOK hook) {
    if (hook == nullptr) {
        SetLastError(ERROR_INVALID_HOOK_HANDLE);
        return 0;
    }
    Registry& r = registry();
    std::lock_guard lock(r.mutex);
    const auto it = r.hooks.find(hook->thread);
    if (it == r.hooks.end()) {
        SetLastError(ERROR_INVALID_HOOK_HANDLE);
        return 0;
    }
    auto& chain = it->second;
    const auto at = std::find(chain.begin(), chain.end(), hook);
    if (at == chain.end()) {
        SetLastError(ERROR_INVALID_HOOK_HANDLE);
        return 0;
    }
    chain.erase(at);
    r.retired.push_back(hook);
    gHookGeneration.fetch_add(1, std::memory_order_acq_rel);
    return 1;
}

void kqCreateMessageQueue() {
    ownQueue();
}

void kqSetMessageQueueLimit(std::size_t limit) {
    gQueueLimit.store(limit);
}

std::size_t kqGetMessageQueueLimit() {
    return gQueueLimit.load();
}

void kqFailNextPost(DWORD code) {
    gFailNextPost.store(code);
}

std::vector<MSG> kqRemoveThreadMessages(DWORD threadId, UINT filterMin, UINT filterMax) {
    std::vector<MSG> removed;
    const std::shared_ptr<Queue> q = findQueue(threadId);
    if (!q) {
        return removed;
    }
    std::lock_guard lock(q->mutex);
    for (auto it = q->messages.begin(); it != q->messages.end();) {
        if (matches(*it, filterMin, filterMax)) {
            removed.push_back(*it);
            it = q->messages.erase(it);
        } else {
            ++it;
        }
    }
    return removed;
}
