/*
 * Checks how user-level settings are kept in a text file. Attaching a file to a tree loads its
 * values, and each later change at user level is saved at once by merging it into the file under a
 * lock. The tests compare the exact bytes of the file and of the messages on stderr, and a second
 * tree over the same file stands for a restart. Some tests fork child processes to act as sessions
 * running at the same time. A failed save raises, but the new value stays in memory.
 */
#include <fcntl.h>
#include <stdlib.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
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
        // mkdtemp fills in the X characters in place and makes the folder, so each test has its
        // own. The prefs folder below it is not made, which leaves that to the first save.
        fFolder = mkdtemp(pattern.data());
        fFile = fFolder / "prefs" / "user_settings.txt";
    }
    void TearDown() override {
        std::error_code ec;
        // The overload with an error code does not throw for file system errors, so a failed
        // cleanup does not fail the test.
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
        // Replaces whatever the file held; binary mode keeps the bytes exactly as given.
        std::ofstream(fFile, std::ios::binary) << text;
    }
    std::string read(const fs::path& path) const {
        std::ifstream in(path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }

    // A tree of our own: node "t" with the int keys k0 to k3 (0 at first)
    // and the text key Colour ("red"), whose check takes "red" and "blue".
    boost::shared_ptr<Settings> startOwn() {
        auto root = Settings::createRoot();
        auto node = root->addNodes("t");
        // Node and keys are added before the file is attached, because a line whose key is not in
        // the tree at that time is kept but not used.
        for (int i = 0; i < 4; ++i) {
            node->addKey("k" + std::to_string(i), 0);
        }
        node->addKey("Colour", std::u16string(u"red"));
        settings::core::UserValueChecks checks;
        checks["t/Colour"] = [](const settings::core::SettingValue& value) {
            // std::get throws for a value of another type, so this check expects to be given text.
            const auto& text = std::get<std::u16string>(value);
            return text == u"red" || text == u"blue";
        };
        settings::core::attachUserSettingsFile(root, fFile.string(), std::move(checks));
        return root;
    }
    // The names in the file's folder.
    std::vector<std::string> folderNames() const {
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(fFile.parent_path())) {
            names.push_back(entry.path().filename().string());
        }
        return names;
    }

    fs::path fFolder;
    fs::path fFile;
};

// A child process running `body`; its exit status says whether it threw.
pid_t spawn(const std::function<void()>& body) {
    // The child starts with a copy of the test's memory, including the fixture's paths, but shares
    // open descriptors such as pipes.
    const pid_t child = fork();
    if (child == 0) {
        int status = 0;
        try {
            body();
        } catch (...) {
            // An exception must not leave the child's copy of the test and run on through the test
            // framework, so it becomes exit status 1.
            status = 1;
        }
        // _exit ends the child without destructors or exit handlers. The fixture's TearDown
        // therefore does not run in the child and delete the folder the parent still uses.
        _exit(status);
    }
    return child;
}

int exitStatus(pid_t child) {
    int status = 0;
    // A child ended by a signal has no exit status; -1 keeps that apart from 0 for success and 1
    // for an exception.
    if (waitpid(child, &status, 0) != child || !WIFEXITED(status)) {
        return -1;
    }
    return WEXITSTATUS(status);
}

// A pipe one process waits on until another writes to it or closes it.
struct Signal {
    int fds[2] = {-1, -1};
    Signal() { EXPECT_EQ(pipe(fds), 0); }
    ~Signal() {
        close(fds[0]);
        close(fds[1]);
    }
    // The byte stays in the pipe until it is read, so giving before the other side waits is not
    // lost. One byte releases one waiter.
    void give() const { EXPECT_EQ(write(fds[1], "x", 1), 1); }
    void wait() const {
        char c;
        (void)read(fds[0], &c, 1);
    }
};

const std::string kHeader =
    "# User settings, kept by the settings store. One value a line:\n"
    "# node.path/Key = bool|int|text|ints|texts VALUE\n";

TEST_F(UserSettingsFile, UserValuesSurviveARestart) {
    {
        auto root = start();
        // Attaching alone creates no file; the first change at user level does.
        EXPECT_FALSE(fs::exists(fFile));
        // Quotes, a line break and a backslash are the characters that need escaping. The line
        // break must be written as an escape to keep one value on one line.
        cw(root)->set<std::u16string>("NumericFormat", u"long \"g\"\n\\", "user");
        cw(root)->set<std::vector<int>>("WindowSize", {120, 40}, "user");
        cw(root)->set<bool>("UseTrueFalseForLogical", true, "user");
        root->getSettingsByFullName("orvane.editor.tab")->set<int>("TabSize", -3, "user");
        cw(root)->set<bool>("SuppressCellBraces", true, "session");  // not kept
    }
    // Lines are sorted by node and key, not by the order of the calls: WindowSize was set second
    // but comes last among its node's keys. The session value is absent.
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
    // An empty list is a value and differs from an unset key. Its line is the bare type word, and
    // a restart reads an empty list and not the factory size of 80 by 25.
    cw(root)->set<std::vector<int>>("WindowSize", {}, "user");
    root->getSettingsByFullName("orvane.editor.tab")->unset("TabSize", "user");
    EXPECT_EQ(read(fFile), kHeader + "orvane.commandwindow/WindowSize = ints\n");
    EXPECT_EQ(cw(start())->get<std::vector<int>>("WindowSize"), std::vector<int>{});
}

TEST_F(UserSettingsFile, FolderHistorySurvivesARestart) {
    // The empty string in the middle must survive as a pair of quotes, or the list would come back
    // with three entries instead of four.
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
    // Three lines are unusable: an unknown node, an unknown key and a wrong type. The last line is
    // usable and also shows that extra spaces around its parts are accepted.
    write(
        "# mine\n\n"
        "orvane.future/Key = int 3\n"
        "orvane.commandwindow/NoSuchKey = bool true\n"
        "orvane.commandwindow/NumericFormat = int 7\n"
        "  orvane.commandwindow/DisplayLineSpacing   =   text \"compact\"  \n");
    testing::internal::CaptureStderr();
    auto root = start();
    // Just the wrong type is reported; unknown nodes and keys are kept silently.
    EXPECT_EQ(
        testing::internal::GetCapturedStderr(),
        "settings: the user setting orvane.commandwindow/NumericFormat is not of type int; it "
        "is kept in the file but not used\n");
    EXPECT_EQ(cw(root)->get<std::u16string>("DisplayLineSpacing"), u"compact");
    EXPECT_EQ(cw(root)->get<std::u16string>("NumericFormat"), u"short");
    cw(root)->set<bool>("SuppressCellBraces", true, "user");
    // Known settings come first in sorted order with their spacing made regular, then the unusable
    // lines in the order they had. The header takes the place of the comment and blank line at the
    // top.
    EXPECT_EQ(read(fFile), kHeader +
                               "orvane.commandwindow/DisplayLineSpacing = text \"compact\"\n"
                               "orvane.commandwindow/SuppressCellBraces = bool true\n"
                               "orvane.future/Key = int 3\n"
                               "orvane.commandwindow/NoSuchKey = bool true\n"
                               "orvane.commandwindow/NumericFormat = int 7\n");
}

TEST_F(UserSettingsFile, DamagedFileIsSetAsideAndReported) {
    // In order: an unclosed text, a missing equals sign, a name without a node, a word in an
    // integer list, a number too large for int, a wrong bool word, an unknown escape and an
    // unknown type.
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
        // The good first line shows that one damaged line rejects the whole file: its value is not
        // used either.
        const std::string text =
            "orvane.commandwindow/UseTrueFalseForLogical = bool true\n" + damaged[i];
        write(text);
        // Earlier damaged files are not overwritten. The folder is shared by all rounds, so the
        // names run .damaged, .damaged.2, .damaged.3 and so on.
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
        // Saving works again after the damaged file is moved away, and starts a new file that
        // holds this change alone.
        cw(root)->set<bool>("SuppressCellBraces", true, "user");
        EXPECT_EQ(read(fFile), kHeader + "orvane.commandwindow/SuppressCellBraces = bool true\n");
    }
}

TEST_F(UserSettingsFile, UnreadableFileIsLeftAlone) {
    // Content that cannot be read is not known to be damaged, so it is neither moved nor written
    // over. Saving is switched off for this tree, and the set below does not raise.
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
    // This has to come after start(): a folder found while attaching would switch saving off, and
    // the set would then not fail.
    fs::create_directories(fFile / "blocker");  // rename cannot replace a non-empty folder
    EXPECT_THROW(cw(root)->set<bool>("SuppressCellBraces", true, "user"),
                 settings::core::exception::SettingsException);
    // The value is changed in memory before the save is tried, so it holds although the call
    // raised.
    EXPECT_TRUE(cw(root)->get<bool>("SuppressCellBraces"));
    EXPECT_EQ(std::distance(fs::directory_iterator(fFile.parent_path()), fs::directory_iterator()),
              1);  // no temporary file left
}

TEST_F(UserSettingsFile, TheBlessedRootReadsThePreferenceFolderAtStart) {
    // Must be set before the root is asked for, because the root is made, and its file chosen, on
    // first use.
    setenv("XDG_CONFIG_HOME", (fFolder / "config").c_str(), 1);
    auto root = settings::in_orvane::getSettingsRoot(ovutil::contextmgr::BlessedOvrID);
    cw(root)->set<std::u16string>("NumericFormat", u"long", "user");
    const fs::path file = fFolder / "config/orvane/V3107k/user_settings.txt";
    EXPECT_EQ(read(file), kHeader + "orvane.commandwindow/NumericFormat = text \"long\"\n");
    // Drops the roots held by the process, so the next call makes a new one and has to read the
    // value from the file.
    settings::in_orvane::resetSettingsRoots();  // as a restart
    root = settings::in_orvane::getSettingsRoot(ovutil::contextmgr::BlessedOvrID);
    EXPECT_EQ(cw(root)->get<std::u16string>("NumericFormat"), u"long");
    // Other runtimes keep their user level in memory.
    auto other = settings::in_orvane::getSettingsRoot(ovutil::contextmgr::OvrID{7});
    EXPECT_EQ(cw(other)->get<std::u16string>("NumericFormat"), u"short");
}

TEST_F(UserSettingsFile, RelativePreferencePathKeepsTheSessionOnly) {
    // A relative folder is reported on stderr when the root is made. The root still works, but
    // without a file behind it.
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

// Session B starts; session A keeps a format and ends; then B keeps a line
// spacing: the file holds both, for B replaces only what B changed.
TEST_F(UserSettingsFile, TwoSessionsKeepEachOthersChanges) {
    // Both sessions load a tab size of 8, so B's later unset has a line to remove from a file that
    // A has rewritten in between.
    write(kHeader + "orvane.editor.tab/TabSize = int 8\n");
    Signal started, go;
    const pid_t b = spawn([&] {
        auto root = start();
        started.give();
        go.wait();
        // B loaded the file before A saved, so its memory has no NumericFormat. Writing out B's
        // own values would delete A's line; the save must read the file again and change just this
        // key.
        cw(root)->set<std::u16string>("DisplayLineSpacing", u"compact", "user");
        root->getSettingsByFullName("orvane.editor.tab")->unset("TabSize", "user");
    });
    // Without this wait A might save before B has loaded, and the test would no longer show a
    // stale session.
    started.wait();
    {
        auto root = start();  // session A
        cw(root)->set<std::u16string>("NumericFormat", u"long", "user");
    }
    go.give();
    ASSERT_EQ(exitStatus(b), 0);
    EXPECT_EQ(read(fFile), kHeader +
                               "orvane.commandwindow/DisplayLineSpacing = text \"compact\"\n"
                               "orvane.commandwindow/NumericFormat = text \"long\"\n");
    // Nothing but the settings file remains, so temporary and lock files are gone after the saves.
    EXPECT_EQ(folderNames(), std::vector<std::string>{"user_settings.txt"});
}

// Four processes save their own keys a hundred times each, all at once: no
// save loses another's.
TEST_F(UserSettingsFile, ProcessesSavingAtOnceLoseNothing) {
    Signal go;
    std::vector<pid_t> children;
    for (int i = 0; i < 4; ++i) {
        children.push_back(spawn([&, i] {
            auto root = startOwn();
            auto node = root->getSettingsByFullName("t");
            // Loading is done before this point, so the saves of the four children overlap as much
            // as possible.
            go.wait();
            for (int v = 1; v <= 25; ++v) {
                // On a machine loaded enough that a waiter does not get the
                // lock in time, the save raises and keeps the change, and
                // the next save writes it: the value is set again.
                for (int tries = 0;; ++tries) {
                    try {
                        node->set<int>("k" + std::to_string(i), v, "user");
                        break;
                    } catch (const settings::core::exception::SettingsException&) {
                        // The first try and ten more may fail; the eleventh failure is passed on
                        // and makes the child exit with 1.
                        if (tries == 10) {
                            throw;
                        }
                    }
                }
            }
        }));
    }
    for (std::size_t i = 0; i < children.size(); ++i) {
        // Four bytes for four waiting children; one that reaches its wait late still finds a byte
        // in the pipe.
        go.give();  // all start together
    }
    // All children must have ended before the file is read. Waiting also leaves no ended child
    // behind.
    for (pid_t child : children) {
        EXPECT_EQ(exitStatus(child), 0);
    }
    // Each key stands at its last value. A save that wrote back an old copy of the file could
    // leave another child's key lower or missing.
    EXPECT_EQ(read(fFile), kHeader +
                               "t/k0 = int 25\n"
                               "t/k1 = int 25\n"
                               "t/k2 = int 25\n"
                               "t/k3 = int 25\n");
    EXPECT_EQ(folderNames(), std::vector<std::string>{"user_settings.txt"});
}

// While another session holds the lock, a save waits a few seconds, then
// raises and writes nothing; the next save writes that change too.
TEST_F(UserSettingsFile, ASaveThatCannotGetTheLockWritesNothing) {
    auto root = startOwn();
    auto node = root->getSettingsByFullName("t");
    node->set<int>("k0", 1, "user");
    const std::string before = read(fFile);
    // The save before has removed its lock file, so this call may have to create it.
    const int held = open((fFile.string() + ".lock").c_str(), O_RDWR | O_CREAT, 0600);
    ASSERT_GE(held, 0);
    // flock ties the lock to this opening of the file, so a second opening in the same process is
    // held off just as another session would be.
    ASSERT_EQ(flock(held, LOCK_EX), 0);
    try {
        node->set<int>("k1", 2, "user");
        ADD_FAILURE() << "the save did not raise";
    } catch (const settings::core::exception::SettingsException& e) {
        EXPECT_EQ(std::string(e.what()),
                  "settings: cannot lock the user settings file \"" + fFile.string() +
                      "\" (another session holds it); the change is not written and is kept "
                      "for this session");
    }
    EXPECT_EQ(node->get<int>("k1"), 2);
    EXPECT_EQ(read(fFile), before);
    // Closing the last descriptor of this opening releases the lock, so the next save can take it.
    close(held);
    node->set<int>("k2", 3, "user");
    // The save for k2 also brings k1 = 2 into the file, so a change that could not be written
    // stays pending and is not forgotten.
    EXPECT_EQ(read(fFile), kHeader + "t/k0 = int 1\nt/k1 = int 2\nt/k2 = int 3\n");
}

// A value its key's check refuses is reported with the file, the line and
// the key, and not used; its line stays until this tree sets the key.
TEST_F(UserSettingsFile, RefusedValuesAreReportedKeptAndNotUsed) {
    write(kHeader + "t/k0 = int 5\nt/Colour = text \"nosuch\"\n");
    testing::internal::CaptureStderr();
    auto root = startOwn();
    auto node = root->getSettingsByFullName("t");
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "settings: the user settings file \"" + fFile.string() +
                  "\", line 4: the value of t/Colour is refused by that setting; it is kept in "
                  "the file but not used, and the default stands\n");
    EXPECT_EQ(node->get<std::u16string>("Colour"), u"red");
    // The refused value is not stored at user level at all, so the key reads as unset there and
    // its default red applies.
    EXPECT_FALSE(node->isSet("Colour", "user"));
    EXPECT_EQ(node->get<int>("k0"), 5);
    node->set<int>("k1", 1, "user");
    // The refused line is treated like other unusable lines and goes after the sorted ones, even
    // when another key is saved.
    EXPECT_EQ(read(fFile), kHeader + "t/k0 = int 5\nt/k1 = int 1\nt/Colour = text \"nosuch\"\n");
    node->set<std::u16string>("Colour", u"blue", "user");
    // Setting Colour replaces the refused line instead of adding a second one. It now sorts first,
    // since the capital C comes before the small k.
    EXPECT_EQ(read(fFile), kHeader + "t/Colour = text \"blue\"\nt/k0 = int 5\nt/k1 = int 1\n");
    // With a valid value in the file, a restart must load it without any message.
    testing::internal::CaptureStderr();
    EXPECT_EQ(startOwn()->getSettingsByFullName("t")->get<std::u16string>("Colour"), u"blue");
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
}

}  // namespace
