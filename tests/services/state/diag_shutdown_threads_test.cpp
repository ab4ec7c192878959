// The process's shutdown registry changed on two threads while a third walks it.

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include <services/state/ShutdownRegistryImpl.hpp>

namespace {

// Counts the exitState calls of the Counted objects. The walker threads and the test thread both
// add to it, so it is atomic, and an exact count needs a reset made while no walker runs.
std::atomic<int> gExitStates{0};

class Counted : public ShutdownObject {
  public:
    using ShutdownObject::ShutdownObject;
    bool exitState(bool) const override {
        gExitStates.fetch_add(1);
        return true;
    }
};

TEST(ShutdownRegistryThreads, RegisteringAndUnregisteringWhileAStepWalks) {
    constexpr int kEach = 500;
    std::vector<std::string> names[2];
    for (int t = 0; t < 2; ++t) {
        for (int i = 0; i < kEach; ++i) {
            // The names run from p0_0 to p1_499. The two sets are disjoint, so a refused
            // registration can't be blamed on a duplicate name.
            names[t].push_back("p" + std::to_string(t) + "_" + std::to_string(i));
        }
    }
    std::atomic<int> refused{0};
    std::atomic<bool> stop{false};
    std::thread walker([&] {
        while (!stop.load()) {
            ShutdownRegistry::ExitState(true, false);
        }
    });
    const auto registerAll = [&](int t) {
        for (const auto& name : names[t]) {
            if (!ShutdownRegistry::TryRegisterObject(new Counted(name.c_str()), false)) {
                refused.fetch_add(1);
            }
        }
    };
    std::thread a(registerAll, 0), b(registerAll, 1);
    a.join();
    b.join();
    EXPECT_EQ(refused.load(), 0);
    gExitStates.store(0);
    stop.store(true);
    walker.join();
    // A walk still under way when stop was set may have counted after the earlier reset, so the
    // count is cleared again once the walker is joined. The single walk that follows must reach
    // each object once: 2 * 500 = 1000.
    gExitStates.store(0);
    EXPECT_TRUE(ShutdownRegistry::ExitState(true, false));
    EXPECT_EQ(gExitStates.load(), 2 * kEach);

    stop.store(false);
    std::thread walkerAgain([&] {
        while (!stop.load()) {
            ShutdownRegistry::ExitState(true, false);
        }
    });
    const auto unregisterAll = [&](int t) {
        for (const auto& name : names[t]) {
            ShutdownRegistry::UnregisterObject(name.c_str(), false);
        }
    };
    std::thread c(unregisterAll, 0), d(unregisterAll, 1);
    c.join();
    d.join();
    stop.store(true);
    walkerAgain.join();
    gExitStates.store(0);
    EXPECT_TRUE(ShutdownRegistry::ExitState(true, false));
    // Both unregistering threads are joined and every name is gone, so this last walk must find no
    // Counted object.
    EXPECT_EQ(gExitStates.load(), 0);
}

}  // namespace
