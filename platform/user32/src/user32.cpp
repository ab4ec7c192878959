#include <windows/user32.hpp>

#include <algorithm>
#include <atomic>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <pthread.h>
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

// A thread's queue in two parts. Posters append to `messages` under
// `mutex`; the owning thread takes all of them over into `taken` at once
// when it finds nothing there, and retrieves from `taken` without meeting
// the posters again. Every message of `taken` is older than those of
// `messages`. `taken` is the owner's, under `takenMutex`, which only a
// removal from another thread takes besides (takenMutex before mutex).
// The posters' lock: held for a few instructions by many threads at once,
// so it spins a little before it sleeps.
class PostLock {
  public:
    PostLock() {
        pthread_mutexattr_t attributes;
        pthread_mutexattr_init(&attributes);
        pthread_mutexattr_settype(&attributes, PTHREAD_MUTEX_ADAPTIVE_NP);
        pthread_mutex_init(&fMutex, &attributes);
        pthread_mutexattr_destroy(&attributes);
    }
    ~PostLock() { pthread_mutex_destroy(&fMutex); }
    PostLock(const PostLock&) = delete;
    PostLock& operator=(const PostLock&) = delete;
    void lock() { pthread_mutex_lock(&fMutex); }
    void unlock() { pthread_mutex_unlock(&fMutex); }

  private:
    pthread_mutex_t fMutex;
};

struct Queue {
    PostLock mutex;
    std::deque<MSG> messages;
    // The owner, finding nothing, sets `waiting` and sleeps until `wakeups`
    // changes; the first poster to see `waiting` clears it and wakes it.
    bool waiting = false;
    std::atomic<std::uint32_t> wakeups{0};
    std::size_t limit = 0;

    alignas(64) std::mutex takenMutex;
    std::deque<MSG> taken;
    std::atomic<std::size_t> takenCount{0};  // taken.size(), for the posters' bound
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

// Bumped (under the registry's lock) whenever a queue comes or goes.
std::atomic<std::uint64_t> gQueuesGeneration{1};

std::shared_ptr<Queue> findQueue(DWORD thread) {
    Registry& r = registry();
    std::lock_guard lock(r.mutex);
    const auto it = r.queues.find(thread);
    return it == r.queues.end() ? nullptr : it->second;
}

// The queue a poster last posted to, kept by the posting thread while no
// queue came or went since, so that posting takes no registry lock.
struct PostTarget {
    DWORD thread = 0;
    std::uint64_t generation = 0;
    std::shared_ptr<Queue> queue;
};
thread_local PostTarget tPostTarget;

Queue* postTarget(DWORD thread) {
    PostTarget& t = tPostTarget;
    if (t.thread == thread && t.generation == gQueuesGeneration.load(std::memory_order_acquire)) {
        return t.queue.get();
    }
    Registry& r = registry();
    std::lock_guard lock(r.mutex);
    const auto it = r.queues.find(thread);
    t.thread = thread;
    t.generation = gQueuesGeneration.load(std::memory_order_relaxed);
    t.queue = it == r.queues.end() ? nullptr : it->second;
    return t.queue.get();
}

// The calling thread's queue, made on first use; dropped when the thread ends.
Queue& ownQueue() {
    struct Owner {
        DWORD thread = 0;
        std::shared_ptr<Queue> queue;
        ~Owner() {
            if (queue) {
                Registry& r = registry();
                std::lock_guard lock(r.mutex);
                r.queues.erase(thread);
                gQueuesGeneration.fetch_add(1, std::memory_order_acq_rel);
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
        gQueuesGeneration.fetch_add(1, std::memory_order_acq_rel);
    }
    return *owner.queue;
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

// The first message of `from` in the filter, copied and (with `remove`)
// removed.
bool takeFrom(std::deque<MSG>& from, MSG* msg, UINT min, UINT max, bool remove) {
    const auto it =
        std::find_if(from.begin(), from.end(), [&](const MSG& m) { return matches(m, min, max); });
    if (it == from.end()) {
        return false;
    }
    *msg = *it;
    if (remove) {
        if (it == from.begin()) {
            from.pop_front();  // the common case, without the general erase
        } else {
            from.erase(it);
        }
    }
    return true;
}

// The owner's retrieval: from its batch, else after taking every posted
// message over into it. False when no message in the filter is queued.
bool retrieve(Queue& q, MSG* msg, UINT min, UINT max, bool remove) {
    std::lock_guard own(q.takenMutex);
    bool found = takeFrom(q.taken, msg, min, max, remove);
    if (!found) {
        const std::size_t before = q.taken.size();
        {
            std::lock_guard lock(q.mutex);
            if (q.messages.empty()) {
                return false;
            }
            if (q.taken.empty()) {
                q.taken.swap(q.messages);  // no copy, no allocation
            } else {
                q.taken.insert(q.taken.end(), q.messages.begin(), q.messages.end());
                q.messages.clear();
            }
            q.takenCount.store(q.taken.size(), std::memory_order_relaxed);
        }
        // Only the messages just taken over can match.
        if (before == 0) {
            found = takeFrom(q.taken, msg, min, max, remove);
        } else {
            const auto it =
                std::find_if(q.taken.begin() + static_cast<std::ptrdiff_t>(before), q.taken.end(),
                             [&](const MSG& m) { return matches(m, min, max); });
            if (it != q.taken.end()) {
                *msg = *it;
                if (remove) {
                    q.taken.erase(it);
                }
                found = true;
            }
        }
    }
    q.takenCount.store(q.taken.size(), std::memory_order_relaxed);
    return found;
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
    // Read first: an exchange on every post would make all posters meet here.
    if (gFailNextPost.load(std::memory_order_relaxed) != 0) {
        if (const DWORD forced = gFailNextPost.exchange(0)) {
            SetLastError(forced);
            return 0;
        }
    }
    Queue* q = postTarget(threadId);
    if (!q) {
        SetLastError(ERROR_INVALID_THREAD_ID);
        return 0;
    }
    // The owner's batch, read before the lock: the owner changes it on every
    // retrieval, and the bound needs no more than a recent value.
    const std::size_t taken = q->takenCount.load(std::memory_order_relaxed);
    bool wake = false;
    {
        std::lock_guard lock(q->mutex);
        if (q->messages.size() + taken >= q->limit) {
            SetLastError(ERROR_NOT_ENOUGH_QUOTA);
            return 0;
        }
        q->messages.push_back(MSG{nullptr, message, wParam, lParam});
        wake = q->waiting;
        q->waiting = false;
    }
    if (wake) {
        q->wakeups.fetch_add(1, std::memory_order_release);
        q->wakeups.notify_one();
    }
    return 1;
}

BOOL GetMessageA(MSG* msg, HWND, UINT filterMin, UINT filterMax) {
    Queue& q = ownQueue();
    while (!retrieve(q, msg, filterMin, filterMax, true)) {
        std::uint32_t seen = 0;
        {
            std::lock_guard lock(q.mutex);
            if (!q.messages.empty()) {
                continue;  // posted meanwhile
            }
            q.waiting = true;
            seen = q.wakeups.load(std::memory_order_relaxed);
        }
        q.wakeups.wait(seen, std::memory_order_acquire);
    }
    runHooks(*msg, PM_REMOVE);
    return msg->message == WM_QUIT ? 0 : 1;
}

BOOL PeekMessageA(MSG* msg, HWND, UINT filterMin, UINT filterMax, UINT removeFlags) {
    Queue& q = ownQueue();
    const bool remove = (removeFlags & PM_REMOVE) != 0;
    if (!retrieve(q, msg, filterMin, filterMax, remove)) {
        return 0;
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
    std::lock_guard own(q->takenMutex);
    std::lock_guard lock(q->mutex);
    for (std::deque<MSG>* part : {&q->taken, &q->messages}) {
        for (auto it = part->begin(); it != part->end();) {
            if (matches(*it, filterMin, filterMax)) {
                removed.push_back(*it);
                it = part->erase(it);
            } else {
                ++it;
            }
        }
    }
    q->takenCount.store(q->taken.size(), std::memory_order_relaxed);
    return removed;
}
