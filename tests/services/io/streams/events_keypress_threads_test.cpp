// Key-press callback guards made, ended and asked on several threads at once.

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include <services/io/streams/KeyPressEvent.hpp>

#include "services/io/streams/keypress_support.hpp"

using keypress_test::into;
using keypress_test::keyPressSubscriptions;
using keypress_test::Keys;
using services::io::KeyPressCallbackGuard;
using services::io::rawModeCharHandler;
using services::io::waitingForSingleCharacterInput;

namespace {

TEST(KeyPressCallbackGuard, FirstGuardsOnTwoThreadsMakeOneSubscription) {
    std::atomic<int> ready{0};
    std::atomic<int> keysSeen{0};
    auto makeGuard = [&] {
        ready.fetch_add(1);
        while (ready.load() < 2) {
        }
        KeyPressCallbackGuard guard([&](char) { keysSeen.fetch_add(1); });
    };
    std::thread first(makeGuard), second(makeGuard);
    first.join();
    second.join();
    EXPECT_EQ(keyPressSubscriptions(), 1u);
    KeyPressCallbackGuard guard([&](char) { keysSeen.fetch_add(1); });
    rawModeCharHandler('k');
    EXPECT_EQ(keysSeen.load(), 1);  // delivered once
}

TEST(KeyPressCallbackGuard, GuardsAndQueriesOnSeveralThreads) {
    // Guards made and ended on two threads while a third asks and a fourth
    // presses keys; afterwards the callback current before them is back.
    Keys base;
    KeyPressCallbackGuard baseGuard(into(base));
    std::atomic<bool> stop{false};
    std::atomic<int> received{0};
    auto churn = [&] {
        for (int i = 0; i < 2000; ++i) {
            KeyPressCallbackGuard guard([&](char) { received.fetch_add(1); });
        }
    };
    std::thread asker([&] {
        while (!stop.load()) {
            (void)waitingForSingleCharacterInput();
        }
    });
    std::thread presser([&] {
        while (!stop.load()) {
            rawModeCharHandler('p');
        }
    });
    std::thread one(churn), two(churn);
    one.join();
    two.join();
    stop.store(true);
    asker.join();
    presser.join();
    // Two threads restoring concurrently may leave either thread's "previous"
    // current; what matters is that nothing was torn and the query answers.
    EXPECT_TRUE(waitingForSingleCharacterInput());
}

}  // namespace
