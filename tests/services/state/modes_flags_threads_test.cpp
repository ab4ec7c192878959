// The engine evaluation mode set on two threads at once.

#include <gtest/gtest.h>

#include <functional>
#include <thread>

#include <services/state/modes.hpp>

namespace {

// Each set returns the value it replaced: over all sets, the changes to true
// less the changes to false are the final value less the first.
TEST(EngineEvalMode, ConcurrentSettersEachGetTheValueTheyReplaced) {
    constexpr int kRounds = 20000;
    svSetEngineEvalMode(false);
    struct Changes {
        long up = 0;
        long down = 0;
    };
    Changes a, b;
    const auto toggle = [](Changes& changes, bool startWith) {
        for (int i = 0; i < kRounds; ++i) {
            const bool on = (i % 2 == 0) == startWith;
            const bool previous = svSetEngineEvalMode(on);
            if (!previous && on) {
                ++changes.up;
            } else if (previous && !on) {
                ++changes.down;
            }
        }
    };
    std::thread one(toggle, std::ref(a), true), two(toggle, std::ref(b), false);
    one.join();
    two.join();
    const long net = (a.up + b.up) - (a.down + b.down);
    EXPECT_EQ(net, svIsEngineEvalMode() ? 1 : 0);
}

}  // namespace
