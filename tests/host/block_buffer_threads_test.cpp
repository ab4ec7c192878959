// Two threads writing into standard output's block buffer at once: every
// write arrives whole, each thread's in its own order, nothing lost.

#include "host/BlockBuffer.hpp"

#include <sstream>
#include <string>
#include <thread>

#include <boost/make_shared.hpp>
#include <gtest/gtest.h>

namespace {

TEST(HostBlockBufferThreads, TwoWritersKeepEachWriteWhole) {
    auto target = boost::make_shared<std::stringbuf>();
    host::BlockBuffer blocks(target);
    constexpr int kLines = 20000;
    const auto writer = [&](char16_t mark) {
        for (int i = 0; i < kLines; ++i) {
            // Lines of several lengths, so blocks fill at every offset.
            const std::u16string line = std::u16string(1 + i % 13, mark) + u'\n';
            blocks.sputn(line.data(), static_cast<std::streamsize>(line.size()));
        }
    };
    std::thread a(writer, u'a');
    std::thread b(writer, u'b');
    a.join();
    b.join();
    ASSERT_EQ(blocks.pubsync(), 0);

    const std::string text = target->str();
    int seen[2] = {0, 0};
    for (std::size_t at = 0; at < text.size();) {
        const std::size_t end = text.find('\n', at);
        ASSERT_NE(end, std::string::npos);
        const std::string line = text.substr(at, end - at);
        at = end + 1;
        ASSERT_FALSE(line.empty());
        const int who = line[0] == 'a' ? 0 : 1;
        EXPECT_EQ(line, std::string(1 + seen[who] % 13, line[0]));
        ++seen[who];
    }
    EXPECT_EQ(seen[0], kLines);
    EXPECT_EQ(seen[1], kLines);
}

}  // namespace
