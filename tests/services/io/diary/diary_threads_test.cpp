// Two machines on two interpreter threads keep their diaries apart.

#include <services/io/diary/diary.hpp>

#include <gtest/gtest.h>

#include <string>
#include <thread>

#include <services/io/streams/uout.hpp>

#include "services/filesystem/fs_support.hpp"
#include "support/interpreter.hpp"

namespace {

std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

TEST(DiaryThreads, EachMachineRecordsOnlyItsOwnText) {
    fstest::TempDir dir;
    constexpr int kLines = 500;
    auto session = [&](const std::u16string& file, const std::u16string& line) {
        testsupport::onInterpreter([&] {
            nmDiaryFcn(file);
            for (int i = 0; i < kLines; ++i) {
                services::io::uout out;
                out << line;
            }
            nmDiaryFcn(u"off");
        });
    };
    std::thread a([&] { session(u"a.txt", u"first machine \u00E9\n"); });
    std::thread b([&] { session(u"b.txt", u"second machine \u00FC\n"); });
    a.join();
    b.join();
    std::string expectA, expectB;
    for (int i = 0; i < kLines; ++i) {
        expectA += "first machine \xC3\xA9\n";
        expectB += "second machine \xC3\xBC\n";
    }
    EXPECT_EQ(readFile(dir.path("a.txt")), expectA);
    EXPECT_EQ(readFile(dir.path("b.txt")), expectB);
}

}  // namespace
