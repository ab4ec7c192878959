/*
 * Checks the event manager: who receives a published event, in what order, and how subscriptions
 * begin and end. Publishing runs the matching callbacks on the calling thread before it returns,
 * so the tests can compare plain counters and vectors without locking. Matching goes by name,
 * using the names in the event's type chain and the tags added to it, and a typed subscription
 * then also checks the class. Counters and managers are declared before the connections that use
 * them, so the connections end first.
 */
#include <foundation/msg_svc/eventmgr/EventMgr.hpp>
#include <ovutil/eventmgr/EventMgrAccess.hpp>

#include <atomic>
#include <chrono>
#include <future>
#include <sstream>
#include <stdexcept>
#include <thread>

#include <gtest/gtest.h>

#include "platform/ms/events_support.hpp"

namespace em = foundation::msg_svc::eventmgr;

using events_test::Ping;
using events_test::Pong;

TEST(EventManager, DeliversSynchronouslyOnThePublishingThreadInSubscriptionOrder) {
    em::EventMgr mgr;
    std::vector<std::string> calls;
    const auto publisher = std::this_thread::get_id();
    em::ScopedConnection a(em::subscribe<Ping>(mgr, [&](const Ping& p) {
        EXPECT_EQ(std::this_thread::get_id(), publisher);
        calls.push_back("a" + std::to_string(p.n()));
    }));
    // Subscribing for const Ping is the same as subscribing for Ping; both callbacks receive the
    // event below.
    em::ScopedConnection b(em::subscribe<const Ping>(
        mgr, [&](const Ping& p) { calls.push_back("b" + std::to_string(p.n())); }));
    em::ScopedConnection other(
        em::subscribe<Pong>(mgr, [&](const Pong&) { calls.push_back("pong"); }));

    // The last argument goes into the new Ping, whose n() then returns 7. The Pong subscription
    // must not see this event.
    em::publish<Ping>(mgr, 0, 7);
    EXPECT_EQ(calls, (std::vector<std::string>{"a7", "b7"}));  // done before publish returns
    em::publish<Pong>(mgr, 1, 1);
    EXPECT_EQ(calls.back(), "pong");
}

TEST(EventManager, SubscriptionCountsFollowConnections) {
    em::EventMgr mgr;
    EXPECT_EQ(em::subscriptionCount<Ping>(mgr), 0u);
    {
        em::ScopedConnection c1(em::subscribe<Ping>(mgr, [](const Ping&) {}));
        em::ScopedConnection c2(em::subscribe<Ping>(mgr, [](const Ping&) {}));
        EXPECT_EQ(em::subscriptionCount<Ping>(mgr), 2u);
        EXPECT_EQ(em::subscriptionCount<Pong>(mgr), 0u);
        // The count drops at once, without waiting for the ScopedConnection to leave its scope.
        c1.disconnect();
        EXPECT_FALSE(c1.connected());
        EXPECT_TRUE(c2.connected());
        EXPECT_EQ(em::subscriptionCount<Ping>(mgr), 1u);
        // The token kept with a connection sees the same counts.
        auto raw = em::subscribe<Ping>(mgr, [](const Ping&) {});
        ASSERT_NE(raw->getWatchToken(), nullptr);
        EXPECT_TRUE(raw->getWatchToken()->hasSubscriptions());
        // The two are c2 and raw, since c1 has already been disconnected.
        EXPECT_EQ(raw->getWatchToken()->getSubscriptionCount(), 2u);
        raw->disconnect();
        raw->disconnect();  // twice is harmless
        // Only raw's subscription was removed. If the second disconnect had counted again, c2's
        // would be missing and this would be 0.
        EXPECT_EQ(em::subscriptionCount<Ping>(mgr), 1u);
    }
    EXPECT_EQ(em::subscriptionCount<Ping>(mgr), 0u);

    // A subscription to the base name receives, and counts for, every class.
    int seen = 0;
    em::ScopedConnection all(
        mgr.subscribe([&](const em::BaseEvent&) { ++seen; }, nullptr, {em::baseEventTypeName()}));
    // Nobody is subscribed to Ping by its own name here; the base name in its type chain is what
    // makes this 1.
    EXPECT_EQ(em::subscriptionCount<Ping>(mgr), 1u);
    EXPECT_EQ(em::subscriptionCount<Pong>(mgr), 1u);
    em::publish<Ping>(mgr, 0);
    em::publish<Pong>(mgr, 0);
    EXPECT_EQ(seen, 2);
}

TEST(EventManager, ScopedConnectionAssignEndsTheOldOne) {
    em::EventMgr mgr;
    int first = 0, second = 0;
    em::ScopedConnection holder;
    // A holder without a connection can be queried and reports false.
    EXPECT_FALSE(holder.connected());
    holder.assign(em::subscribe<Ping>(mgr, [&](const Ping&) { ++first; }));
    // The first subscription ends here, because the holder owns one connection at a time.
    // Otherwise the publish below would raise both counters.
    holder.assign(em::subscribe<Ping>(mgr, [&](const Ping&) { ++second; }));
    em::publish<Ping>(mgr, 0);
    EXPECT_EQ(first, 0);
    EXPECT_EQ(second, 1);
    EXPECT_EQ(em::subscriptionCount<Ping>(mgr), 1u);
}

TEST(EventManager, WrongClassUnderTheNameRaisesBadCastAfterTheOthersRan) {
    em::EventMgr mgr;
    int pings = 0, any = 0;
    em::ScopedConnection typed(em::subscribe<Ping>(mgr, [&](const Ping&) { ++pings; }));
    // Takes any BaseEvent, so it has no class to check and accepts the mistagged Pong. It
    // subscribes after the typed one, so it runs only if delivery continues past that failure.
    em::ScopedConnection all(
        mgr.subscribe([&](const em::BaseEvent&) { ++any; }, nullptr, {u"test::Ping"}));
    // A Pong tagged with Ping's name reaches the Ping subscription, whose
    // type check refuses it.
    auto pong = boost::make_shared<Pong>(1);
    pong->addUserTag(u"test::Ping");
    // The error from the callback is held back until the remaining subscriptions have run, and
    // then leaves publish.
    EXPECT_THROW(mgr.publish(pong, 0), std::bad_cast);
    EXPECT_EQ(pings, 0);
    EXPECT_EQ(any, 1);  // delivery went on after the failure
    EXPECT_THROW(mgr.publish(nullptr, 0), std::invalid_argument);
}

TEST(EventManager, CallbackMayDisconnectItselfAndSubscribeMore) {
    em::EventMgr mgr;
    int calls = 0, later = 0;
    em::ScopedConnection self;
    em::ScopedConnection added;
    self.assign(em::subscribe<Ping>(mgr, [&](const Ping&) {
        ++calls;
        // Publishing is synchronous, so this runs inside the very callback being ended, and
        // waiting for it to finish would deadlock. The lambda still uses its captures on the next
        // line, so it must also stay alive until it returns.
        self.disconnect();  // must not wait for itself
        added.assign(em::subscribe<Ping>(mgr, [&](const Ping&) { ++later; }));
    }));
    em::publish<Ping>(mgr, 0);
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(later, 0);  // made during this delivery: not part of it
    // The first callback is gone and the added one is now an ordinary subscription, so calls stays
    // 1 and later becomes 1.
    em::publish<Ping>(mgr, 0);
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(later, 1);
}

TEST(EventManager, ConnectionOutlivingItsManagerCanStillBeEnded) {
    std::unique_ptr<em::Connection> connection;
    {
        em::EventMgr mgr;
        connection = em::subscribe<Ping>(mgr, [](const Ping&) {});
    }
    // Destroying the manager does not end the connection: it reports connected until disconnect is
    // called, which must then work without the manager.
    EXPECT_TRUE(connection->connected());
    connection->disconnect();
    EXPECT_FALSE(connection->connected());
}

TEST(EventTypes, TypeChainNamesAndComparison) {
    const Ping a(1), b(2);
    const em::TypeInformation& type = a.getTypeInformation();
    // The chain runs from the class itself at index 0 to BaseEvent at index 1, so index 2 is the
    // first one out of range.
    EXPECT_EQ(type.getNumTypeNames(), 2u);
    EXPECT_EQ(type.getTypeName(0), u"test::Ping");
    EXPECT_EQ(type.getTypeName(1), u"foundation::msg_svc::eventmgr::BaseEvent");
    try {
        type.getTypeName(2);
        FAIL() << "no exception";
    } catch (const std::out_of_range& e) {
        // The message names the last class of the chain, the one that has no base, and not Ping.
        EXPECT_STREQ(e.what(), "eventmgr::BaseEvent has no base types.");
    }
    EXPECT_TRUE(type.isType(typeid(Ping)));
    EXPECT_FALSE(type.isType(typeid(Pong)));
    EXPECT_TRUE(a.isKindOf(u"test::Ping"));
    EXPECT_TRUE(a.isKindOf(u"foundation::msg_svc::eventmgr::BaseEvent"));
    EXPECT_FALSE(a.isKindOf(u"test::Pong"));

    Ping tagged(3);
    tagged.addUserTag(u"tag");
    // Type names come first, from the most derived to the base, followed by the event's own tags.
    EXPECT_EQ(type.getTypeNamesAndTags(tagged),
              (std::vector<std::u16string>{u"test::Ping",
                                           u"foundation::msg_svc::eventmgr::BaseEvent", u"tag"}));

    // Through the type record: Ping has no equality of its own, so only the
    // base parts count; Pong compares its payload.
    EXPECT_TRUE(type.eventsEqual(a, b));
    // The tag makes the difference here; the payloads 1 and 3 are not compared, just as 1 and 2
    // were not above.
    EXPECT_FALSE(type.eventsEqual(a, tagged));
    const Pong p1(1), p1b(1), p2(2);
    EXPECT_TRUE(p1.getTypeInformation().eventsEqual(p1, p1b));
    EXPECT_FALSE(p1.getTypeInformation().eventsEqual(p1, p2));
    // Events of different classes compare unequal, even though the payload is 1 in both.
    EXPECT_FALSE(type.eventsEqual(a, p1));
    EXPECT_FALSE(a == p1);
    EXPECT_TRUE(a.getTypeInformation() == b.getTypeInformation());
    EXPECT_FALSE(a.getTypeInformation() == p1.getTypeInformation());

    // The caller owns what clone returns, so it goes straight into a unique_ptr. The copy keeps
    // its class and its payload, which the cast below relies on.
    std::unique_ptr<em::BaseEvent> copy(b.clone());
    EXPECT_EQ(static_cast<Ping&>(*copy).n(), 2);
    EXPECT_FALSE(copy->canBeSerialized());
    std::ostringstream text;
    copy->fillStream(text);
    EXPECT_EQ(text.str(), "test::Ping");
}

TEST(EventManagerAccess, LocalAndActiveManagers) {
    auto local = ovutil::eventmgr::createLocalEventMgr(boost::none);
    ASSERT_TRUE(local);
    // Despite its name, the function returns the existing manager when it is asked again with the
    // same key. No ID is a key of its own, distinct from each OvmID.
    EXPECT_EQ(local, ovutil::eventmgr::createLocalEventMgr(boost::none));
    auto vm1 = ovutil::eventmgr::createLocalEventMgr(ovutil::contextmgr::OvmID{1});
    EXPECT_NE(vm1, local);
    EXPECT_EQ(vm1, ovutil::eventmgr::createLocalEventMgr(ovutil::contextmgr::OvmID{1}));
    EXPECT_NE(vm1, ovutil::eventmgr::createLocalEventMgr(ovutil::contextmgr::OvmID{2}));

    // Needs a process in which no active manager has been set yet, or in which it has been cleared
    // again.
    EXPECT_FALSE(ovutil::eventmgr::getActiveEventMgr());
    auto active = boost::make_shared<em::EventMgr>();
    ovutil::eventmgr::setActiveEventMgr(active);
    // The result is dereferenced on the next line, so an empty one has to stop the test here.
    ASSERT_TRUE(ovutil::eventmgr::getActiveEventMgr());
    EXPECT_EQ(*ovutil::eventmgr::getActiveEventMgr(), active);
    // Setting null clears the active manager, so the getter returns an empty result and not one
    // that holds a null pointer. It also restores the state this test started from.
    ovutil::eventmgr::setActiveEventMgr(nullptr);
    EXPECT_FALSE(ovutil::eventmgr::getActiveEventMgr());
}
