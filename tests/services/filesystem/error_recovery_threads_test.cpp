// Folder-history searches given up on several threads at once.

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include <services/filesystem/error_recovery.hpp>
#include <settings/in_orvane/Settings.hpp>

#include "services/filesystem/error_recovery_detail.hpp"
#include "tests/services/filesystem/fs_support.hpp"

namespace {

// Runs four threads against one folder history of eight folders, each holding f.q. Even threads
// give up at once and must get nothing, while odd threads search to the end and must get the whole
// history in order. The settings root is installed before the threads start and reset after they
// are joined, since every search reads it.
TEST(GetItemsFromDirectoryHistoryThreads, GiveUpsAndSearchesAtOnce) {
    fstest::TempDir dir;
    std::vector<std::u16string> history;
    for (int i = 0; i < 8; ++i) {
        const std::string folder = dir.path("h" + std::to_string(i));
        fstest::makeDir(folder);
        fstest::writeFile(folder + "/f.q");
        history.push_back(fl::i18n::to_ustring(folder));
    }
    auto root = settings::core::Settings::createRoot();
    settings::core::addFactoryTree(*root);
    root->getSettingsByFullName("orvane.desktop.currentfolder")->set("History", history, "session");
    settings::in_orvane::setSettingsRoot(ovutil::contextmgr::ContextRegistry::getOvrID(), root);

    std::vector<std::thread> threads;
    // Each thread writes only its own element, so no lock is needed; a vector of bool could pack
    // several elements into one shared byte.
    std::vector<int> ok(4, 0);
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&, t] {
            for (int i = 0; i < 5; ++i) {
                if (t % 2 == 0) {
                    ok[t] += filesystemSharedFcns::getItemsFromDirectoryHistory(
                                 u"f.q", {}, false,
                                 [] {
                                     return true;
                                 }).empty()
                                 ? 1
                                 : 0;
                } else {
                    ok[t] += filesystemSharedFcns::getItemsFromDirectoryHistory(
                                 u"f.*", {u".q"}, false, [] { return false; }) == history
                                 ? 1
                                 : 0;
                }
            }
        });
    }
    for (auto& th : threads) {
        th.join();
    }
    // Every thread does five rounds and counts those that went right.
    EXPECT_EQ(ok, std::vector<int>(4, 5));
    // Two threads giving up five times each make at most ten. Searches that have finished may
    // already have been dropped, so only the upper bound is fixed.
    EXPECT_LE(filesystemSharedFcns::detail::abandonedSearchCount(), 10u);
    settings::in_orvane::resetSettingsRoots();
}

}  // namespace
