#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <settings/core/folders.hpp>
#include <settings/in_orvane/Settings.hpp>

namespace {

namespace fs = std::filesystem;
using settings::core::Settings;

class UserSettingsFile : public testing::Test {
  protected:
    void SetUp() override {
        std::string pattern = (fs::temp_directory_path() / "user_settings_XXXXXX").string();
        fFolder = mkdtemp(pattern.data());
        fFile = fFolder / "prefs" / "user_settings.txt";
    }
    void TearDown() override {
        std::error_code ec;
        fs::remove_all(fFolder, ec);
    }
    // A fresh factory tree over the file, as a new run would make it.
    boost::shared_ptr<Settings> start() {
        auto root = Settings::createRoot();
        settings::core::addFactoryTree(*root);
        settings::core::attachUserSettingsFile(root, fFile.string());
        return root;
    }
    static boost::shared_ptr<Settings> cw(const boost::shared_ptr<Settings>& root) {
        return root->getSettingsByFullName("orvane.commandwindow");
    }
    void write(const std::string& text) {
        fs::create_directories(fFile.parent_path());
        std::ofstream(fFile, std::ios::binary) << text;
    }
    std::string read(const fs::path& path) const {
        std::ifstream in(path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }

    fs::path fFolder;
    fs::path fFile;
};

const std::string kHeader =
    "# User settings, kept by the settings store. One value a line:\n"
    "# node.path/Key = bool|int|text|ints|texts VALUE\n";

TEST_F(UserSettingsFile, UserValuesSurviveARestart) {
    {
        auto root = start();
        EXPECT_FALSE(fs::exists(fFile));
        cw(root)->set<std::u16string>("NumericFormat", u"long \"g\"\n\\", "user");
        cw(root)->set<std::vector<int>>("WindowSize", {120, 40}, "user");
        cw(root)->set<bool>("UseTrueFalseForLogical", true, "user");
        root->getSettingsByFullName("orvane.editor.tab")->set<int>("TabSize", -3, "user");
        cw(root)->set<bool>("SuppressCellBraces", true, "session");  // not kept
    }
    EXPECT_EQ(read(fFile),
              kHeader +
                  "orvane.commandwindow/NumericFormat = text \"long \\\"g\\\"\\n\\\\\"\n"
                  "orvane.commandwindow/UseTrueFalseForLogical = bool true\n"
                  "orvane.commandwindow/WindowSize = ints 120 40\n"
                  "orvane.editor.tab/TabSize = int -3\n");
    auto root = start();
    EXPECT_EQ(cw(root)->get<std::u16string>("NumericFormat"), u"long \"g\"\n\\");
    EXPECT_EQ(cw(root)->get<std::vector<int>>("WindowSize", "user"), (std::vector<int>{120, 40}));
    EXPECT_TRUE(cw(root)->get<bool>("UseTrueFalseForLogical"));
    EXPECT_FALSE(cw(root)->get<bool>("SuppressCellBraces"));
    EXPECT_EQ(root->getSettingsByFullName("orvane.editor.tab")->get<int>("TabSize"), -3);

    cw(root)->unset("NumericFormat", "user");
    cw(root)->unset("UseTrueFalseForLogical", "user");
    cw(root)->set<std::vector<int>>("WindowSize", {}, "user");
    root->getSettingsByFullName("orvane.editor.tab")->unset("TabSize", "user");
    EXPECT_EQ(read(fFile), kHeader + "orvane.commandwindow/WindowSize = ints\n");
    EXPECT_EQ(cw(start())->get<std::vector<int>>("WindowSize"), std::vector<int>{});
}

TEST_F(UserSettingsFile, FolderHistorySurvivesARestart) {
    const std::vector<std::u16string> history{u"/w/a", u"/w/b \"c\"", u"", u"/w/\\d"};
    {
        auto root = start();
        root->getSettingsByFullName("orvane.desktop.currentfolder")
            ->set("History", history, "user");
    }
    EXPECT_EQ(read(fFile), kHeader +
                               "orvane.desktop.currentfolder/History = texts \"/w/a\" \"/w/b "
                               "\\\"c\\\"\" \"\" \"/w/\\\\d\"\n");
    auto root = start();
    EXPECT_EQ(root->getSettingsByFullName("orvane.desktop.currentfolder")
                  ->get<std::vector<std::u16string>>("History"),
              history);
}

TEST_F(UserSettingsFile, LinesThisTreeCannotUseAreKept) {
    write(
        "# mine\n\n"
        "orvane.future/Key = int 3\n"
        "orvane.commandwindow/NoSuchKey = bool true\n"
        "orvane.commandwindow/NumericFormat = int 7\n"
        "  orvane.commandwindow/DisplayLineSpacing   =   text \"compact\"  \n");
    testing::internal::CaptureStderr();
    auto root = start();
    EXPECT_EQ(
        testing::internal::GetCapturedStderr(),
        "settings: the user setting orvane.commandwindow/NumericFormat is not of type int; it "
        "is kept in the file but not used\n");
    EXPECT_EQ(cw(root)->get<std::u16string>("DisplayLineSpacing"), u"compact");
    EXPECT_EQ(cw(root)->get<std::u16string>("NumericFormat"), u"short");
    cw(root)->set<bool>("SuppressCellBraces", true, "user");
    EXPECT_EQ(read(fFile), kHeader +
                               "orvane.commandwindow/DisplayLineSpacing = text \"compact\"\n"
                               "orvane.commandwindow/SuppressCellBraces = bool true\n"
                               "orvane.future/Key = int 3\n"
                               "orvane.commandwindow/NoSuchKey = bool true\n"
                               "orvane.commandwindow/NumericFormat = int 7\n");
}

TEST_F(UserSettingsFile, DamagedFileIsSetAsideAndReported) {
    const std::vector<std::string> damaged = {
        "orvane.commandwindow/NumericFormat = text \"long\n",
        "orvane.commandwindow/NumericFormat text \"long\"\n",
        "NumericFormat = text \"long\"\n",
        "orvane.commandwindow/WindowSize = ints 80 x\n",
        "orvane.editor.tab/TabSize = int 99999999999\n",
        "orvane.commandwindow/SuppressCellBraces = bool yes\n",
        "orvane.commandwindow/NumericFormat = text \"a\\qb\"\n",
        "orvane.commandwindow/NumericFormat = colour red\n",
    };
    for (std::size_t i = 0; i < damaged.size(); ++i) {
        SCOPED_TRACE(damaged[i]);
        const std::string text =
            "orvane.commandwindow/UseTrueFalseForLogical = bool true\n" + damaged[i];
        write(text);
        const fs::path aside =
            fFile.string() + ".damaged" + (i == 0 ? "" : "." + std::to_string(i + 1));
        testing::internal::CaptureStderr();
        auto root = start();
        EXPECT_EQ(testing::internal::GetCapturedStderr(),
                  "settings: the user settings file \"" + fFile.string() +
                      "\" is damaged (line 2); it was moved to \"" + aside.string() +
                      "\" and user settings start empty\n");
        EXPECT_EQ(read(aside), text);  // nothing lost
        EXPECT_FALSE(fs::exists(fFile));
        EXPECT_FALSE(cw(root)->get<bool>("UseTrueFalseForLogical"));
        cw(root)->set<bool>("SuppressCellBraces", true, "user");
        EXPECT_EQ(read(fFile), kHeader + "orvane.commandwindow/SuppressCellBraces = bool true\n");
    }
}

TEST_F(UserSettingsFile, UnreadableFileIsLeftAlone) {
    fs::create_directories(fFile);  // a folder where the file should be
    testing::internal::CaptureStderr();
    auto root = start();
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "settings: cannot read the user settings file \"" + fFile.string() +
                  "\"; user settings are kept for this session only\n");
    cw(root)->set<bool>("SuppressCellBraces", true, "user");  // kept in memory only
    EXPECT_TRUE(cw(root)->get<bool>("SuppressCellBraces"));
    EXPECT_TRUE(fs::is_directory(fFile));
}

TEST_F(UserSettingsFile, WriteFailureIsRaisedAfterTheChange) {
    auto root = start();
    fs::create_directories(fFile.parent_path());
    fs::create_directories(fFile / "blocker");  // rename cannot replace a non-empty folder
    EXPECT_THROW(cw(root)->set<bool>("SuppressCellBraces", true, "user"),
                 settings::core::exception::SettingsException);
    EXPECT_TRUE(cw(root)->get<bool>("SuppressCellBraces"));
    EXPECT_EQ(std::distance(fs::directory_iterator(fFile.parent_path()), fs::directory_iterator()),
              1);  // no temporary file left
}

TEST_F(UserSettingsFile, TheBlessedRootReadsThePreferenceFolderAtStart) {
    setenv("XDG_CONFIG_HOME", (fFolder / "config").c_str(), 1);
    auto root = settings::in_orvane::getSettingsRoot(ovutil::contextmgr::BlessedOvrID);
    cw(root)->set<std::u16string>("NumericFormat", u"long", "user");
    const fs::path file = fFolder / "config/orvane/V3107k/user_settings.txt";
    EXPECT_EQ(read(file), kHeader + "orvane.commandwindow/NumericFormat = text \"long\"\n");
    settings::in_orvane::resetSettingsRoots();  // as a restart
    root = settings::in_orvane::getSettingsRoot(ovutil::contextmgr::BlessedOvrID);
    EXPECT_EQ(cw(root)->get<std::u16string>("NumericFormat"), u"long");
    // Other runtimes keep their user level in memory.
    auto other = settings::in_orvane::getSettingsRoot(ovutil::contextmgr::OvrID{7});
    EXPECT_EQ(cw(other)->get<std::u16string>("NumericFormat"), u"short");
}

TEST_F(UserSettingsFile, RelativePreferencePathKeepsTheSessionOnly) {
    setenv("XDG_CONFIG_HOME", "relative", 1);
    testing::internal::CaptureStderr();
    auto root = settings::in_orvane::getSettingsRoot(ovutil::contextmgr::BlessedOvrID);
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "settings: user settings are kept for this session only: The preference folder "
              "\"relative\" (XDG_CONFIG_HOME) is a relative path; relative preference folders are "
              "not supported.\n");
    cw(root)->set<std::u16string>("NumericFormat", u"long", "user");
    EXPECT_EQ(cw(root)->get<std::u16string>("NumericFormat"), u"long");
}

}  // namespace
