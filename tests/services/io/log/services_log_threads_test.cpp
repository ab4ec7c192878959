// Two machines on two threads write into the one services log at once.

#include <services/io/log/services_log.hpp>

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <thread>

#include <services/io/streams/uout.hpp>

#include "services/filesystem/fs_support.hpp"
#include "support/interpreter.hpp"

namespace {

TEST(ServicesLogThreads, TextOfTwoMachinesAllReachesTheLogWhole) {
    fstest::TempDir dir;
    svLogToFile(u"log.txt", false);
    ASSERT_EQ(svOpenLog(), 0);
    constexpr int kLines = 400;
    auto session = [](const std::u16string& line) {
        testsupport::onInterpreter([&] {
            for (int i = 0; i < kLines; ++i) {
                // A new stream for each line, with no explicit flush: the text has to be delivered
                // by the time the stream is destroyed, or the counts below fall short.
                services::io::uout out;
                out << line;
            }
        });
    };
    std::thread a([&] { session(u"aaaa\n"); });
    std::thread b([&] { session(u"bbbb\n"); });
    a.join();
    b.join();
    // Released only after both joins, so no writer is left, and before the file is read.
    svReleaseLog();
    std::ifstream in(dir.path("log.txt"), std::ios::binary);
    // A torn or mixed line such as "aabbaa" counts as other; 400 of each text and no other means
    // nothing was lost or split.
    int linesA = 0, linesB = 0, other = 0;
    for (std::string line; std::getline(in, line);) {
        (line == "aaaa" ? linesA : line == "bbbb" ? linesB : other)++;
    }
    EXPECT_EQ(linesA, kLines);
    EXPECT_EQ(linesB, kLines);
    EXPECT_EQ(other, 0);
}

}  // namespace
