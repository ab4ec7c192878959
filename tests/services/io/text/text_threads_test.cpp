// Text services reached from two threads at once.

#include <atomic>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include <services/io/text/host_hooks.hpp>
#include <services/io/text/paging.hpp>
#include <services/io/text/wrap.hpp>

#include "services/io/text/host_hooks_internal.hpp"

namespace {

// Runs one body on two threads at the same moment, to check wrapping, the paging flags and the
// installation of host callbacks under concurrent use. A counter holds both threads back until the
// second has arrived, and the joins let the tests read their totals afterwards. An exception
// leaving the body would end the process, so a body that expects one has to catch it.
template <class F>
void onTwoThreads(F body) {
    std::atomic<int> ready{0};
    auto run = [&](int id) {
        ready.fetch_add(1);
        // Spins instead of sleeping so that both threads leave almost together and their work
        // overlaps.
        while (ready.load() < 2) {
        }
        body(id);
    };
    std::thread a(run, 0);
    std::thread b(run, 1);
    a.join();
    b.join();
}

TEST(TextThreads, WrappingOnTwoThreadsSharesThePool) {
    const std::u16string text =
        u"\u4e00\u4e01\u4e02\u4e03 The quick brown fox jumps over the lazy dog";
    // Computed before the threads start, so it is a result without contention to compare with.
    const std::u16string expected = ioWrapString(text, 12, false, false);
    std::atomic<int> mismatches{0};
    onTwoThreads([&](int) {
        for (int i = 0; i < 2000; ++i) {
            if (ioWrapString(text, 12, false, false) != expected) {
                mismatches.fetch_add(1);
            }
        }
    });
    EXPECT_EQ(mismatches.load(), 0);
}

TEST(TextThreads, PagingFlagsSetByTheKeyThreadReadByTheInterpreter) {
    std::atomic<int> seen{0};
    onTwoThreads([&](int id) {
        for (int i = 0; i < 10000; ++i) {
            if (id == 0) {
                services::io::setStopPrintingFlag(true);
                services::io::setQPending(true);
                services::io::incrementMoreCount();
            } else {
                // Reading clears the flag, so one set gives at most one true answer. Several sets
                // can merge before a read, which is why only an upper bound is checked at the end.
                seen.fetch_add(services::io::stopPrinting() ? 1 : 0);
                services::io::getQPending();
                services::io::getMoreCount();
            }
        }
    });
    // One thread does all the increments, so none may be lost or undone by the reads of the other.
    EXPECT_EQ(services::io::getMoreCount(), 10000u);
    EXPECT_LE(seen.load(), 10000);
}

int protocol5() {
    return 5;
}
int protocol6() {
    return 6;
}

TEST(TextThreads, TwoHostsRacingForASlotLeaveOneFunctionInstalled) {
    std::atomic<int> refused{0};
    onTwoThreads([&](int id) {
        // The other slots are zeroed, so the two tables compete for this one function only.
        _svIoCallbacks table{};
        table.getLineProtocol = id == 0 ? &protocol5 : &protocol6;
        try {
            svSetIoCallbacks(&table);
        } catch (const std::logic_error&) {
            // The later host is refused with an exception, and exactly one refusal is expected in
            // total.
            refused.fetch_add(1);
        }
        for (int i = 0; i < 1000; ++i) {
            const int p = svIOGetLineProtocol();
            // While the hosts race, 0 is accepted too; after the joins only 5 or 6 will do.
            EXPECT_TRUE(p == 0 || p == 5 || p == 6);
        }
    });
    EXPECT_EQ(refused.load(), 1);
    const int installed = svIOGetLineProtocol();
    EXPECT_TRUE(installed == 5 || installed == 6);
}

}  // namespace
