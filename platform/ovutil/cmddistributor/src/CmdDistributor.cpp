/*
 * Passes requests to the interpreter thread and reports their outcomes to their delegates.
 * registerRequest first holds an entry under a key; submit then takes it out and either runs it at
 * once or queues it, and processRequests runs the queued ones on the thread that calls it. Letting
 * go of the tracking handle before submission discards the entry, and close fails whatever is
 * still registered or queued. One mutex guards both containers, the key counter and the closed
 * flag; it is released before work runs or a delegate is told.
 */
#include <ovutil/cmddistributor/CmdDistributor.hpp>

#include <foundation/core/except/Exception.hpp>
#include <foundation/usm/Detail.hpp>
#include <ut/ut.hpp>

namespace cmddistributor {

// The caller's handle on a registered entry. It refers to its owner weakly, so it may outlive the
// distributor.
class CmdDistributor::RequestTracking {
  public:
    RequestTracking(std::weak_ptr<CmdDistributor> owner, std::uint64_t key)
        : fOwner(std::move(owner)), fKey(key) {}
    std::weak_ptr<CmdDistributor> fOwner;
    std::uint64_t fKey;
};

// One request with all it needs until its outcome is known. It has a single owner at a time:
// fRegistered, then fQueue or the function that runs it.
struct CmdDistributor::Entry {
    boost::shared_ptr<CmdRequest> request;
    std::unique_ptr<PromiseDelegate> delegate;
    RunOptions options;
    IDType id;
    std::function<void()> onCompletion;
};

namespace {

std::exception_ptr machineEnded() {
    return std::make_exception_ptr(RuntimeException(1, "The virtual machine has ended."));
}

}  // namespace

// Once submitted, the key is no longer in fRegistered, so letting go of the handle does not cancel
// a queued request.
void CmdDistributor::RequestTrackingDeleter::operator()(RequestTracking* tracking) const noexcept {
    if (tracking == nullptr) {
        return;
    }
    if (auto owner = tracking->fOwner.lock()) {
        owner->drop(tracking->fKey);
    }
    delete tracking;
}

CmdDistributor::CmdDistributor(std::weak_ptr<Interpreter> interpreter,
                               const foundation::usm::VmContext* machine)
    : fInterpreter(std::move(interpreter)), fMachine(machine) {}

CmdDistributor::~CmdDistributor() {
    close();
}

CmdDistributor::RequestTrackingPtr CmdDistributor::registerRequest(
    const boost::shared_ptr<CmdRequest>& request, std::unique_ptr<PromiseDelegate>& delegate,
    const RunOptions& options, const IDType& id, std::function<void()> onCompletion) {
    if (!request) {
        throw std::invalid_argument("request cannot be null.");
    }
    if (request->getIIP() == nullptr) {
        throw std::invalid_argument("request must contain an IIP.");
    }
    if (!delegate) {
        throw std::invalid_argument("request needs a promise delegate.");
    }
    auto entry = std::make_unique<Entry>();
    entry->request = request;
    entry->options = options;
    entry->id = id;
    entry->onCompletion = std::move(onCompletion);
    // Declared outside the locked block: should emplace throw, the deleter calls drop, which takes
    // fMutex itself.
    RequestTrackingPtr tracking;
    std::uint64_t key = 0;
    {
        std::lock_guard lock(fMutex);
        key = fNextKey++;
        tracking.reset(new RequestTracking(weak_from_this(), key));
        // Taken only after the checks and allocations above, so a throw from those leaves the
        // delegate with the caller.
        entry->delegate = std::move(delegate);
        fRegistered.emplace(key, std::move(entry));
    }
    return tracking;
}

void CmdDistributor::submit(const RequestTrackingPtr& tracking, const IDType&, RunOptions&& options,
                            int) {
    if (!tracking) {
        throw std::invalid_argument("request tracking cannot be null.");
    }
    std::unique_ptr<Entry> entry;
    bool closed = false;
    // On the interpreter thread the request runs right away, ahead of the queue. Were it queued, a
    // caller blocking on the outcome would keep that thread from ever reaching it.
    const bool inlineRun = isInterpreterThread();
    {
        std::lock_guard lock(fMutex);
        auto it = fRegistered.find(tracking->fKey);
        if (it == fRegistered.end()) {
            throw std::logic_error("request is not registered or was submitted already.");
        }
        entry = std::move(it->second);
        fRegistered.erase(it);
        entry->options = std::move(options);
        // Covers requests registered after close. Those registered earlier were failed and removed
        // by close, so the lookup above throws for them.
        closed = fClosed;
        if (!closed && !inlineRun) {
            fQueue.push_back(std::move(entry));
        }
    }
    if (closed) {
        entry->delegate->fail(machineEnded());
    } else if (inlineRun) {
        execute(*entry);
    } else {
        fWake.notify_all();
    }
}

bool CmdDistributor::isInterpreterThread() const {
    // Without a machine no thread qualifies, so submissions are queued.
    return fMachine != nullptr && utIsSignalThread() &&
           foundation::usm::currentContextPtr() == fMachine;
}

void CmdDistributor::execute(Entry& entry) {
    std::unique_ptr<IIPResult> result;
    std::exception_ptr error;
    // The strong pointer keeps the interpreter alive for the whole run.
    if (auto interpreter = fInterpreter.lock()) {
        try {
            result = entry.request->getIIP()->run(*interpreter, entry.id);
        } catch (...) {
            error = std::current_exception();
        }
    } else {
        error = machineEnded();
    }
    if (error) {
        entry.delegate->fail(error);
    } else {
        entry.delegate->complete(std::move(result));
    }
    // Comes after the delegate, so the outcome is already delivered when the notification runs.
    if (entry.onCompletion) {
        try {
            entry.onCompletion();
        } catch (...) {
            // The waiter already has the outcome; a failing notification changes nothing.
        }
    }
}

// Drains the queue, including requests that arrive meanwhile: with two queued and a third added by
// another thread during the first, it returns 3. Requests that submit runs inline are not counted.
std::size_t CmdDistributor::processRequests() {
    std::size_t ran = 0;
    for (;;) {
        std::unique_ptr<Entry> entry;
        {
            std::lock_guard lock(fMutex);
            if (fQueue.empty()) {
                return ran;
            }
            entry = std::move(fQueue.front());
            fQueue.pop_front();
        }
        execute(*entry);
        ++ran;
    }
}

bool CmdDistributor::waitForRequests(std::chrono::milliseconds limit) {
    std::unique_lock lock(fMutex);
    // The predicate is checked under the lock, so a request queued before the wait is not missed.
    fWake.wait_for(lock, limit, [this] { return !fQueue.empty() || fClosed; });
    return !fQueue.empty();
}

std::size_t CmdDistributor::pendingCount() const {
    std::lock_guard lock(fMutex);
    return fQueue.size();
}

// May be called repeatedly, as the destructor does: later calls find both containers empty.
// onCompletion is not called for the entries failed here.
void CmdDistributor::close() {
    std::deque<std::unique_ptr<Entry>> queued;
    std::unordered_map<std::uint64_t, std::unique_ptr<Entry>> registered;
    {
        std::lock_guard lock(fMutex);
        fClosed = true;
        queued.swap(fQueue);
        registered.swap(fRegistered);
    }
    fWake.notify_all();
    for (auto& entry : queued) {
        entry->delegate->fail(machineEnded());
    }
    for (auto& [key, entry] : registered) {
        entry->delegate->fail(machineEnded());
    }
}

bool CmdDistributor::isClosed() const {
    std::lock_guard lock(fMutex);
    return fClosed;
}

void CmdDistributor::drop(std::uint64_t key) noexcept {
    // Outlives the lock below, so the delegate and request are destroyed with fMutex released.
    std::unique_ptr<Entry> victim;
    {
        std::lock_guard lock(fMutex);
        auto it = fRegistered.find(key);
        if (it == fRegistered.end()) {
            return;
        }
        victim = std::move(it->second);
        fRegistered.erase(it);
    }
}

PromiseDelegate::PromiseDelegate() = default;
PromiseDelegate::~PromiseDelegate() = default;

void PromiseDelegate::complete(std::unique_ptr<IIPResult> result) {
    if (!result) {
        fl::diag::terminate("result", __FILE__, __LINE__,
                            "cmddistributor::PromiseDelegate::complete");
    }
    std::lock_guard lock(fMutex);
    if (fDone) {
        return;
    }
    // Set before delivery, so a throwing deliver still uses up the one outcome: if a converter
    // throws, the waiter gets that exception and a later fail is ignored.
    fDone = true;
    try {
        deliver(*result);
    } catch (...) {
        deliverError(std::current_exception());
    }
}

void PromiseDelegate::fail(std::exception_ptr error) {
    std::lock_guard lock(fMutex);
    if (fDone) {
        return;
    }
    fDone = true;
    deliverError(error);
}

}  // namespace cmddistributor
