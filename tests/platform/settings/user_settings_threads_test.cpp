/*
 * Lets two threads write different user settings through one shared settings tree backed by a file
 * in a temporary folder, then loads that file into a second tree and checks both final values
 * there. Reading through a fresh tree shows what reached the file, not merely what the first tree
 * holds in memory.
 */
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include <settings/in_orvane/Settings.hpp>

namespace {

namespace fs = std::filesystem;
using settings::core::Settings;

// Two threads change user values at once: the file ends with both.
TEST(UserSettingsThreads, ConcurrentUserChangesAreAllSaved) {
    std::string pattern = (fs::temp_directory_path() / "user_settings_XXXXXX").string();
    // mkdtemp replaces the X's inside the buffer it is given, so the pattern must be a mutable
    // string and not a temporary or a literal.
    const fs::path folder = mkdtemp(pattern.data());
    const fs::path file = folder / "user_settings.txt";
    auto root = Settings::createRoot();
    settings::core::addFactoryTree(*root);
    settings::core::attachUserSettingsFile(root, file.string());
    auto cw = root->getSettingsByFullName("orvane.commandwindow");
    auto tab = root->getSettingsByFullName("orvane.editor.tab");
    std::thread a([&] {
        for (int i = 1; i <= 100; ++i) {
            cw->set<std::vector<int>>("WindowSize", {i, i}, "user");
        }
    });
    std::thread b([&] {
        for (int i = 1; i <= 100; ++i) {
            tab->set<int>("TabSize", i, "user");
        }
    });
    // Both writers must have finished before the second tree reads the file; each thread's last
    // write is then i = 100.
    a.join();
    b.join();
    auto again = Settings::createRoot();
    settings::core::addFactoryTree(*again);
    settings::core::attachUserSettingsFile(again, file.string());
    EXPECT_EQ(
        again->getSettingsByFullName("orvane.commandwindow")->get<std::vector<int>>("WindowSize"),
        (std::vector<int>{100, 100}));
    EXPECT_EQ(again->getSettingsByFullName("orvane.editor.tab")->get<int>("TabSize"), 100);
    fs::remove_all(folder);
}

}  // namespace
