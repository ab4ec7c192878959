#pragma once

#include <atomic>
#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include <boost/function.hpp>
#include <boost/make_shared.hpp>
#include <boost/noncopyable.hpp>
#include <boost/shared_ptr.hpp>

#include <foundation/msg_svc/eventmgr/BaseEvent.hpp>
#include <platform/api.hpp>

namespace foundation::msg_svc::eventmgr {

// The number of live subscriptions per name, shared by a manager and the
// watch tokens made over it.
class KQ_PLATFORM_API SubscriptionCountMap : private boost::noncopyable {
  public:
    SubscriptionCountMap();
    ~SubscriptionCountMap();
    // The counter of `name`, made (at 0) on first use; it stays valid as long
    // as the returned pointer.
    std::shared_ptr<std::atomic<std::size_t>> counter(const std::u16string& name);

  private:
    struct Impl;
    std::unique_ptr<Impl> fImpl;
};

// Tells whether, and how often, something is subscribed.
class KQ_PLATFORM_API WatchToken {
  public:
    virtual ~WatchToken();
    virtual bool hasSubscriptions() const = 0;
    virtual std::size_t getSubscriptionCount() const = 0;
};

using WatchTokenFactory =
    std::function<std::unique_ptr<WatchToken>(const std::shared_ptr<SubscriptionCountMap>&)>;

// The subscriptions to one name.
class KQ_PLATFORM_API SubscriptionCountByTag final : public WatchToken {
  public:
    static std::unique_ptr<SubscriptionCountByTag> instanceFactory(
        const std::shared_ptr<SubscriptionCountMap>& counts, const std::u16string& tag);

    explicit SubscriptionCountByTag(std::shared_ptr<std::atomic<std::size_t>> counter);
    ~SubscriptionCountByTag() override;
    bool hasSubscriptions() const override;
    std::size_t getSubscriptionCount() const override;

  private:
    std::shared_ptr<std::atomic<std::size_t>> fCounter;
};

// The subscriptions that receive events of class E: one counter per name of
// E's type chain; the count is their sum.
template <class E>
class SubscriptionCountByType final : public WatchToken {
  public:
    explicit SubscriptionCountByType(const std::shared_ptr<SubscriptionCountMap>& counts) {
        const DerivedTypeInformation<E> type;
        for (std::size_t i = 0; i < type.getNumTypeNames(); ++i) {
            fLevels.push_back(SubscriptionCountByTag::instanceFactory(counts, type.getTypeName(i)));
        }
    }
    bool hasSubscriptions() const override {
        for (const auto& level : fLevels) {
            if (level->hasSubscriptions()) {
                return true;
            }
        }
        return false;
    }
    std::size_t getSubscriptionCount() const override {
        std::size_t sum = 0;
        for (const auto& level : fLevels) {
            sum += level->getSubscriptionCount();
        }
        return sum;
    }

    static std::unique_ptr<WatchToken> make(const std::shared_ptr<SubscriptionCountMap>& counts) {
        return std::make_unique<SubscriptionCountByType<E>>(counts);
    }

  private:
    std::vector<std::unique_ptr<SubscriptionCountByTag>> fLevels;
};

class EventMgr;

// One subscription. Destroying a Connection does not end the subscription;
// `disconnect` (or a ScopedConnection) does. Once `disconnect` returns, the
// callback is not running on any other thread and is never called again (a
// callback may disconnect itself while it runs).
class KQ_PLATFORM_API Connection : private boost::noncopyable {
  public:
    struct State;
    explicit Connection(std::shared_ptr<State> state);
    ~Connection();
    void disconnect();
    bool connected() const;
    // The token the subscription was made with.
    const WatchToken* getWatchToken() const;

  private:
    std::shared_ptr<State> fState;
};

// Owns at most one connection and ends it when replaced or destroyed.
class KQ_PLATFORM_API ScopedConnection : private boost::noncopyable {
  public:
    ScopedConnection();
    explicit ScopedConnection(std::unique_ptr<Connection> connection);
    ~ScopedConnection();
    // Ends the connection held before, then holds `connection`.
    void assign(std::unique_ptr<Connection> connection);
    // Ends the connection held, if any.
    void disconnect();
    bool connected() const;

  private:
    std::unique_ptr<Connection> fConnection;
};

// An event bus. Publication delivers synchronously on the publishing thread,
// in the order of subscription, to every subscription whose names meet the
// event's type chain or user tags; every delivery mode does the same. The
// manager's lock is not held while callbacks run, so a callback may subscribe,
// disconnect or publish. An exception from a callback does not stop delivery
// to the others; the first one is rethrown to the publisher afterwards.
class KQ_PLATFORM_API EventMgr : private boost::noncopyable {
  public:
    using Callback = boost::function<void(const BaseEvent&)>;

    EventMgr();
    ~EventMgr();

    static Callback makeCallbackWrapper(const std::function<void(const BaseEvent&)>& callback);

    // Subscribes `callback` to events delivered under any of `names`; the
    // token made with `tokenFactory` is kept with the connection.
    std::unique_ptr<Connection> subscribe(const Callback& callback,
                                          const WatchTokenFactory& tokenFactory,
                                          const std::vector<std::u16string>& names);
    // Delivers the event; an empty pointer raises std::invalid_argument.
    void publish(const boost::shared_ptr<const BaseEvent>& event, int deliveryMode);

    // A token over this manager's subscription counts.
    std::unique_ptr<WatchToken> makeWatchToken(const WatchTokenFactory& tokenFactory) const;

    struct Impl;

  private:
    std::shared_ptr<Impl> fImpl;
};

// Subscribes f (callable with const E&) to events of class E: the callback
// checks the event's type name and raises std::bad_cast on a mismatch.
template <class E, class F>
std::unique_ptr<Connection> subscribe(EventMgr& manager, F&& f) {
    using Event = std::remove_cv_t<E>;
    std::function<void(const BaseEvent&)> checked =
        [fn = std::forward<F>(f)](const BaseEvent& event) {
            if (!event.isKindOf(DerivedTypeInformation<Event>::ownName())) {
                throw std::bad_cast();
            }
            fn(static_cast<const Event&>(event));
        };
    return manager.subscribe(EventMgr::makeCallbackWrapper(checked),
                             &SubscriptionCountByType<Event>::make,
                             {DerivedTypeInformation<Event>::ownName()});
}

// Makes an event of class E from `args` and publishes it.
template <class E, class... Args>
void publish(EventMgr& manager, int deliveryMode, Args&&... args) {
    boost::shared_ptr<const BaseEvent> event = boost::make_shared<E>(std::forward<Args>(args)...);
    manager.publish(event, deliveryMode);
}

// The live subscriptions that receive events of class E.
template <class E>
std::size_t subscriptionCount(const EventMgr& manager) {
    return manager.makeWatchToken(&SubscriptionCountByType<std::remove_cv_t<E>>::make)
        ->getSubscriptionCount();
}

}  // namespace foundation::msg_svc::eventmgr
