/*
 * Implements a synchronous event bus with per-name subscription counts. A subscription is one
 * State shared by the manager's list and its Connection. Subscribing fills the State, raises its
 * counters and lists it; publishing copies the matching States under the manager's lock, then runs
 * each callback with no lock held. Disconnecting clears the flag, lowers the counters, unlists the
 * State and waits for callbacks on other threads. The State's own mutex ties delivery to
 * disconnection, and the manager's mutex and a State's mutex are never held together.
 */
#include <foundation/msg_svc/eventmgr/EventMgr.hpp>

#include <algorithm>
#include <condition_variable>
#include <exception>
#include <mutex>
#include <stdexcept>
#include <thread>
#include <unordered_map>

namespace foundation::msg_svc::eventmgr {

// ---- subscription counts ----------------------------------------------------

struct SubscriptionCountMap::Impl {
    // Guards the map only; the counters are atomic and are read and changed without it.
    std::mutex mutex;
    std::unordered_map<std::u16string, std::shared_ptr<std::atomic<std::size_t>>> counters;
};

SubscriptionCountMap::SubscriptionCountMap() : fImpl(std::make_unique<Impl>()) {}
SubscriptionCountMap::~SubscriptionCountMap() = default;

std::shared_ptr<std::atomic<std::size_t>> SubscriptionCountMap::counter(
    const std::u16string& name) {
    std::lock_guard lock(fImpl->mutex);
    // A new name gets a null slot here, filled just below. Entries are never removed, so later
    // calls for a name return the same counter.
    auto& slot = fImpl->counters[name];
    if (!slot) {
        slot = std::make_shared<std::atomic<std::size_t>>(0);
    }
    return slot;
}

WatchToken::~WatchToken() = default;

std::unique_ptr<SubscriptionCountByTag> SubscriptionCountByTag::instanceFactory(
    const std::shared_ptr<SubscriptionCountMap>& counts, const std::u16string& tag) {
    return std::make_unique<SubscriptionCountByTag>(counts->counter(tag));
}

SubscriptionCountByTag::SubscriptionCountByTag(std::shared_ptr<std::atomic<std::size_t>> counter)
    : fCounter(std::move(counter)) {}
SubscriptionCountByTag::~SubscriptionCountByTag() = default;

bool SubscriptionCountByTag::hasSubscriptions() const {
    return getSubscriptionCount() != 0;
}

std::size_t SubscriptionCountByTag::getSubscriptionCount() const {
    return fCounter->load(std::memory_order_acquire);
}

// ---- connections -------------------------------------------------------------

struct Connection::State {
    // Weak because the manager's list owns the State: a strong pointer would form a cycle. It also
    // lets a Connection outlive its manager.
    std::weak_ptr<EventMgr::Impl> manager;
    EventMgr::Callback callback;
    std::vector<std::u16string> names;
    std::vector<std::shared_ptr<std::atomic<std::size_t>>> counters;
    std::unique_ptr<WatchToken> token;

    // Guards connected and running. The fields above are filled in before the State is shared and
    // stay unchanged afterwards, so they are read without it.
    std::mutex mutex;
    std::condition_variable idle;
    bool connected = true;
    std::vector<std::thread::id> running;  // threads inside the callback now
};

struct EventMgr::Impl {
    std::mutex mutex;
    std::vector<std::shared_ptr<Connection::State>> subscriptions;  // in subscription order
    std::shared_ptr<SubscriptionCountMap> counts = std::make_shared<SubscriptionCountMap>();
};

Connection::Connection(std::shared_ptr<State> state) : fState(std::move(state)) {}
Connection::~Connection() = default;

bool Connection::connected() const {
    std::lock_guard lock(fState->mutex);
    return fState->connected;
}

const WatchToken* Connection::getWatchToken() const {
    // The State owns the token, so the pointer must not be used after the last owner of the State
    // is gone. It is null if no token factory was given.
    return fState->token.get();
}

void Connection::disconnect() {
    const std::thread::id self = std::this_thread::get_id();
    {
        std::lock_guard lock(fState->mutex);
        if (!fState->connected) {
            return;
        }
        // The flag and the counters change under one lock, so the counters drop once per
        // subscription however often disconnect is called.
        fState->connected = false;
        for (const auto& counter : fState->counters) {
            counter->fetch_sub(1, std::memory_order_acq_rel);
        }
    }
    // Empty once the manager is destroyed; there is then no list to clean up.
    if (std::shared_ptr<EventMgr::Impl> manager = fState->manager.lock()) {
        std::lock_guard lock(manager->mutex);
        auto& subs = manager->subscriptions;
        subs.erase(std::remove(subs.begin(), subs.end(), fState), subs.end());
    }
    // Deliveries on other threads that started before the flag was cleared
    // finish first; one on this thread (a callback ending itself) goes on.
    std::unique_lock lock(fState->mutex);
    // With A and B inside the callback, a call from A waits until B has left; waiting for A too
    // would deadlock. An empty list passes at once.
    fState->idle.wait(lock, [&] {
        return std::all_of(fState->running.begin(), fState->running.end(),
                           [&](std::thread::id id) { return id == self; });
    });
}

ScopedConnection::ScopedConnection() = default;
ScopedConnection::ScopedConnection(std::unique_ptr<Connection> connection)
    : fConnection(std::move(connection)) {}
ScopedConnection::~ScopedConnection() {
    disconnect();
}

void ScopedConnection::assign(std::unique_ptr<Connection> connection) {
    // The incoming connection is already subscribed, so old and new can both receive events until
    // this call ends the old one. A null argument just disconnects.
    disconnect();
    fConnection = std::move(connection);
}

void ScopedConnection::disconnect() {
    if (fConnection) {
        fConnection->disconnect();
        fConnection.reset();
    }
}

bool ScopedConnection::connected() const {
    return fConnection && fConnection->connected();
}

// ---- the manager ---------------------------------------------------------------

EventMgr::EventMgr() : fImpl(std::make_shared<Impl>()) {}
EventMgr::~EventMgr() = default;

EventMgr::Callback EventMgr::makeCallbackWrapper(
    const std::function<void(const BaseEvent&)>& callback) {
    // Wrapping an empty std::function would give a non-empty boost::function, which would pass the
    // check in subscribe and fail only on delivery.
    if (!callback) {
        return Callback();
    }
    return Callback(callback);
}

std::unique_ptr<Connection> EventMgr::subscribe(const Callback& callback,
                                                const WatchTokenFactory& tokenFactory,
                                                const std::vector<std::u16string>& names) {
    if (callback.empty()) {
        throw std::invalid_argument("an event subscription needs a callback");
    }
    auto state = std::make_shared<Connection::State>();
    state->manager = fImpl;
    state->callback = callback;
    state->names = names;
    for (const auto& name : names) {
        // A name listed twice adds its counter twice; disconnect walks the same list, so the sums
        // still balance.
        state->counters.push_back(fImpl->counts->counter(name));
    }
    if (tokenFactory) {
        // Runs before the counters are raised and outside the manager's lock, so the factory does
        // not see this subscription counted yet.
        state->token = tokenFactory(fImpl->counts);
    }
    {
        std::lock_guard lock(fImpl->mutex);
        for (const auto& counter : state->counters) {
            counter->fetch_add(1, std::memory_order_acq_rel);
        }
        fImpl->subscriptions.push_back(state);
    }
    return std::make_unique<Connection>(std::move(state));
}

void EventMgr::publish(const boost::shared_ptr<const BaseEvent>& event, int /*deliveryMode*/) {
    if (!event) {
        throw std::invalid_argument("cannot publish an empty event");
    }
    const std::vector<std::u16string> names =
        event->getTypeInformation().getTypeNamesAndTags(*event);
    // Shared ownership keeps each State alive if a callback disconnects it meanwhile.
    // Subscriptions added during delivery do not get this event.
    std::vector<std::shared_ptr<Connection::State>> targets;
    {
        std::lock_guard lock(fImpl->mutex);
        for (const auto& sub : fImpl->subscriptions) {
            // Each subscription is tested once, so one that lists both the class name and the base
            // name still gets a single call per event.
            const bool match =
                std::any_of(sub->names.begin(), sub->names.end(), [&](const auto& n) {
                    return std::find(names.begin(), names.end(), n) != names.end();
                });
            if (match) {
                targets.push_back(sub);
            }
        }
    }
    const std::thread::id self = std::this_thread::get_id();
    std::exception_ptr first;
    for (const auto& target : targets) {
        {
            // Testing the flag and entering running under one lock leaves no gap: either
            // disconnect sees this thread and waits, or the target is skipped here.
            std::lock_guard lock(target->mutex);
            if (!target->connected) {
                continue;
            }
            target->running.push_back(self);
        }
        try {
            target->callback(*event);
        } catch (...) {
            if (!first) {
                first = std::current_exception();
            }
        }
        {
            std::lock_guard lock(target->mutex);
            // Removes one entry only: a callback that publishes again can put the same thread in
            // the list twice, and the outer call must stay recorded.
            target->running.erase(std::find(target->running.begin(), target->running.end(), self));
        }
        target->idle.notify_all();
    }
    // Reached after every target has had its turn; later exceptions are dropped.
    if (first) {
        std::rethrow_exception(first);
    }
}

std::unique_ptr<WatchToken> EventMgr::makeWatchToken(const WatchTokenFactory& tokenFactory) const {
    return tokenFactory(fImpl->counts);
}

}  // namespace foundation::msg_svc::eventmgr
