#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <unordered_map>

#include <boost/shared_ptr.hpp>

#include <ovutil/cmddistributor/CmdRequest.hpp>
#include <ovutil/cmddistributor/PromiseDelegate.hpp>
#include <ovutil/cmddistributor/RunOptions.hpp>
#include <platform/api.hpp>

namespace foundation::usm {
class VmContext;
}

namespace cmddistributor {

// The queue through which work runs on one virtual machine's interpreter
// thread. A request submitted on that thread (the registered signal thread
// while the machine's context is active on it) runs at once, inside submit;
// one submitted on any other thread is queued until the machine's
// interpreter loop calls processRequests. Each request's outcome goes to its
// promise delegate. After close() nothing runs: pending and new requests fail
// with RuntimeException status 1. Owned through std::shared_ptr.
class KQ_PLATFORM_API CmdDistributor : public std::enable_shared_from_this<CmdDistributor> {
  public:
    class RequestTracking;
    struct KQ_PLATFORM_API RequestTrackingDeleter {
        // Drops a request that was registered and never submitted (its
        // delegate is destroyed: a broken promise for the waiter).
        void operator()(RequestTracking* tracking) const noexcept;
    };
    using RequestTrackingPtr = std::unique_ptr<RequestTracking, RequestTrackingDeleter>;

    // `machine` is the context whose interpreter thread runs the requests.
    CmdDistributor(std::weak_ptr<Interpreter> interpreter,
                   const foundation::usm::VmContext* machine);
    virtual ~CmdDistributor();
    CmdDistributor(const CmdDistributor&) = delete;
    CmdDistributor& operator=(const CmdDistributor&) = delete;

    // Registers a request with the delegate that gets its outcome (taken out
    // of `delegate`); `onCompletion`, when set, runs after the delegate was
    // told. std::invalid_argument for a null request ("request cannot be
    // null."), one without packet ("request must contain an IIP.") or no delegate.
    virtual RequestTrackingPtr registerRequest(const boost::shared_ptr<CmdRequest>& request,
                                               std::unique_ptr<PromiseDelegate>& delegate,
                                               const RunOptions& options, const IDType& id,
                                               std::function<void()> onCompletion);
    // Runs the registered request now (on the interpreter thread) or queues
    // it. A tracking handle submits once (std::logic_error afterwards).
    virtual void submit(const RequestTrackingPtr& tracking, const IDType& id, RunOptions&& options,
                        int priority);

    // Whether the calling thread is this machine's interpreter thread.
    bool isInterpreterThread() const;

    // The interpreter loop's side: runs the queued requests on the calling
    // thread, oldest first, until none is left (those queued meanwhile too);
    // returns how many ran.
    std::size_t processRequests();
    // Waits until a request is queued, the distributor is closed or the time
    // has passed; true when a request is queued.
    bool waitForRequests(std::chrono::milliseconds limit);
    std::size_t pendingCount() const;

    // The machine has ended.
    void close();
    bool isClosed() const;

  private:
    struct Entry;
    void execute(Entry& entry);
    void drop(std::uint64_t key) noexcept;

    std::weak_ptr<Interpreter> fInterpreter;
    const foundation::usm::VmContext* fMachine;
    mutable std::mutex fMutex;
    std::condition_variable fWake;
    bool fClosed = false;
    std::uint64_t fNextKey = 1;
    std::unordered_map<std::uint64_t, std::unique_ptr<Entry>> fRegistered;
    std::deque<std::unique_ptr<Entry>> fQueue;
};

// Queues a request whose delegate delivers a T and returns the waiter's side:
// registers it with a new PromiseDelegateT<T>, submits it and releases the
// tracking handle. Refuses a null request and one without packet
// (std::invalid_argument, texts as for registerRequest).
template <class T>
std::future<T> queueRequest(CmdDistributor& distributor,
                            const boost::shared_ptr<CmdRequest>& request, RunOptions options,
                            const IDType& id) {
    if (!request) {
        throw std::invalid_argument("request cannot be null.");
    }
    if (request->getIIP() == nullptr) {
        throw std::invalid_argument("request must contain an IIP.");
    }
    auto typed = std::make_unique<PromiseDelegateT<T>>();
    std::future<T> future = typed->getFuture();
    std::unique_ptr<PromiseDelegate> delegate = std::move(typed);
    CmdDistributor::RequestTrackingPtr tracking =
        distributor.registerRequest(request, delegate, options, id, {});
    distributor.submit(tracking, id, std::move(options), 0);
    return future;
}

}  // namespace cmddistributor
