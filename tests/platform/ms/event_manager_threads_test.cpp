// The event manager with publishing and disconnecting on different threads.

#include <foundation/msg_svc/eventmgr/EventMgr.hpp>

#include <atomic>
#include <chrono>
#include <future>
#include <thread>

#include <gtest/gtest.h>

#include "platform/ms/events_support.hpp"

namespace em = foundation::msg_svc::eventmgr;
using events_test::Ping;

TEST(EventManager, DisconnectWaitsForACallbackRunningOnAnotherThread) {
    em::EventMgr mgr;
    std::promise<void> entered, release;
    std::atomic<bool> finished{false};
    std::atomic<int> calls{0};
    auto connection = em::subscribe<Ping>(mgr, [&](const Ping&) {
        // Only the first call takes the blocking path. A second one would set `entered` again and
        // throw, so later calls just add to the count.
        if (calls.fetch_add(1) == 0) {
            entered.set_value();
            release.get_future().wait();
            // Keeps the callback running a while after its release, so a disconnect that returned
            // early would still find `finished` false.
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
            finished = true;
        }
    });
    std::thread publisher([&] { em::publish<Ping>(mgr, 0); });
    // The disconnect has to start while the callback is running; started earlier, it could find
    // nothing to wait for.
    entered.get_future().wait();
    std::thread disconnector([&] {
        connection->disconnect();
        EXPECT_TRUE(finished.load());  // the running callback ended first
    });
    release.set_value();
    disconnector.join();
    publisher.join();
    em::publish<Ping>(mgr, 0);
    EXPECT_EQ(calls.load(), 1);
}
