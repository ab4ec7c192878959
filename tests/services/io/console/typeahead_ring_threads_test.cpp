// The typeahead ring filled on one thread while another drains it.

#include <gtest/gtest.h>

#include <string>
#include <thread>

#include <services/io/console/typeahead.hpp>

#include "services/io/console/typeahead_detail.hpp"

namespace {

using services::io::detail::kTypeAheadCapacity;
using services::io::detail::takeTypeAheadChar;
using services::io::detail::typeAheadCount;

TEST(TypeAhead, KeysQueuedOnOneThreadAreTakenInOrderOnAnother) {
    // With a capacity of 4096 this is 12305 keys, so the typist must run into a full ring unless
    // the drain keeps up.
    constexpr std::size_t kKeys = 3 * kTypeAheadCapacity + 17;
    // 4096 is not a multiple of 26, so keys one capacity apart differ by 14 letters and a stale
    // slot shows up as a wrong letter.
    const auto key = [](std::size_t i) { return static_cast<char>('a' + i % 26); };
    std::string expected;
    for (std::size_t i = 0; i < kKeys; ++i) {
        expected += key(i);
    }
    std::thread typist([&] {
        for (std::size_t i = 0; i < kKeys;) {
            if (ioAddTypeAheadChar(key(i))) {  // a full ring refuses: try again
                ++i;
            }
        }
    });
    std::string taken;
    // A lost key would keep this loop from ending; a repeated one shows in the comparison.
    while (taken.size() < kKeys) {
        char c;
        if (takeTypeAheadChar(c)) {
            taken += c;
        }
    }
    typist.join();
    EXPECT_EQ(taken, expected);
    EXPECT_EQ(typeAheadCount(), 0u);
}

}  // namespace
