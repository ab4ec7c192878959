// The per-machine accessor on two threads at once.

#include <barrier>
#include <set>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "services/common/per_machine.hpp"

namespace {

namespace pm = services::common;
namespace usm = foundation::usm;

struct Shared {
    int value = 0;
};
struct Cached {
    int value = 0;
};

// Threads of one machine race to make its object: all get the one stored,
// through the plain and the cached form alike.
TEST(PerMachineThreads, OneMachineOneObject) {
    constexpr int kThreads = 4;
    auto machine = usm::VmContext::create();
    std::barrier start(kThreads);
    std::vector<Shared*> plain(kThreads);
    std::vector<Cached*> cached(kThreads);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            usm::ScopedContext active(machine);
            start.arrive_and_wait();
            plain[t] = &pm::perMachine<Shared>();
            for (int round = 0; round < 100; ++round) {
                cached[t] = &pm::perMachineCached<Cached>();
            }
        });
    }
    for (std::thread& thread : threads) {
        thread.join();
    }
    EXPECT_EQ(std::set<Shared*>(plain.begin(), plain.end()).size(), 1u);
    EXPECT_EQ(std::set<Cached*>(cached.begin(), cached.end()).size(), 1u);
    usm::ScopedContext active(machine);
    EXPECT_EQ(pm::findPerMachine<Cached>(), cached[0]);
}

}  // namespace
