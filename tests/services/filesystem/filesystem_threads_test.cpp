// The path functions, the path style and the search-path seam on two threads
// at once.

#include <atomic>
#include <string>
#include <thread>

#include <services/filesystem/filesystemSharedFcns.hpp>
#include <services/filesystem/fopen.hpp>
#include <services/filesystem/search_path.hpp>

#include "fs_support.hpp"

namespace {

using namespace fstest;

// Puts the shared path functions and the replaceable search functions under contention. In the
// first test two threads hold different path styles and rewrite texts with the same functions; in
// the second one thread keeps swapping the search functions while the main thread opens a present
// and an absent file. Totals are compared only after the threads are joined.
TEST(FilesystemThreads, EachThreadKeepsItsOwnPathStyle) {
    std::atomic<int> wrong{0};
    auto run = [&](fs::path_style style, const char16_t* in, const char16_t* out) {
        fs::path_style_context s(style);
        for (int i = 0; i < 5000; ++i) {
            std::u16string t = in;
            filesystemSharedFcns::handleDotDots(t);
            filesystemSharedFcns::trimTrailingSlash(t);
            if (t != out) {
                ++wrong;
            }
        }
    };
    std::thread windows(run, fs::path_style::windows, u"C:\\a\\b\\..\\c\\", u"C:\\a\\c");
    std::thread posix(run, fs::path_style::posix, u"/a/b/../c/", u"/a/c");
    windows.join();
    posix.join();
    EXPECT_EQ(wrong.load(), 0);
}

// Empties the out name and reports a miss, so an open must end the same way whether this or no
// function is installed.
bool findNothing(const std::u16string&, bool, std::u16string& found) {
    found.clear();
    return false;
}

TEST(FilesystemThreads, SearchRouteChangesWhileAnotherThreadOpens) {
    TempDir dir;
    writeFile("f.txt");
    std::atomic<bool> done{false};
    std::thread setter([&] {
        while (!done.load()) {
            services::filesystem::setFindFirstFileNameFunctions(&findNothing, &findNothing);
            services::filesystem::setFindFirstFileNameFunctions(nullptr, nullptr);
        }
    });
    int opened = 0;
    for (int i = 0; i < 2000; ++i) {
        if (std::FILE* f = ioFopenPath(u"f.txt", "r")) {
            ++opened;
            ioFclose(f);
        }
        EXPECT_EQ(ioFopenPath(u"none.txt", "r"), nullptr);
    }
    // Has to come before the join, as the setter loops until it sees the flag.
    done = true;
    setter.join();
    EXPECT_EQ(opened, 2000);
}

}  // namespace
