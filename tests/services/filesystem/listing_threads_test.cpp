// Listings on two threads at once, while a third changes the storage
// system's providers.

#include <atomic>
#include <thread>

#include <services/filesystem/dir_list.hpp>

#include "fs_support.hpp"

namespace {

using namespace fstest;

// Lists one small tree from two threads, recursively and flat, while a third keeps setting a
// storage provider. Each listing thread counts the passes whose number of entries is off, and the
// total is checked once all threads are joined.
TEST(ListingThreads, TwoGlobsAndAProviderChangeAtOnce) {
    TempDir dir;
    makeDir("r/x/y");
    writeFile("r/a.q");
    writeFile("r/x/y/b.q");
    const foundation::storage::vfs::AbsoluteIRI root(u"file://" +
                                                     fl::i18n::to_ustring(dir.path("r")));
    std::atomic<bool> done{false};
    std::thread changer([&] {
        auto storage = Dunmarrow::OrvaneStorageSystem::GetStorageSystemReference();
        while (!done.load()) {
            storage.setProvider(u"other", nullptr);
        }
    });
    std::atomic<int> wrong{0};
    auto run = [&] {
        for (int i = 0; i < 300; ++i) {
            std::vector<FileNameWithStatLight> entries;
            ioGetDirListRecursive(root, u"**/*.q", entries, u"", false, nullptr, u"");
            std::vector<FileNameWithStat> flat;
            ioGetDirList(fl::i18n::to_ustring(dir.path("r/*.q")), flat, true);
            // "**" also matches no folder at all, so the recursive glob finds a.q and x/y/b.q,
            // while the flat one sees only a.q.
            if (entries.size() != 2 || flat.size() != 1) {
                ++wrong;
            }
        }
    };
    std::thread a(run), b(run);
    a.join();
    b.join();
    // Set after both listing threads end, so providers change during their whole run.
    done = true;
    changer.join();
    EXPECT_EQ(wrong.load(), 0);
}

}  // namespace
