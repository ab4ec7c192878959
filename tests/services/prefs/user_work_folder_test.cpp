/*
 * Checks how the user's work folder is worked out from the UserPath setting, when it is created,
 * and how failures are reported. Tests set the value at a chosen level in a fresh settings root,
 * call the getter through ask(), and then read the collected warnings. The variant called without
 * a machine is tested as well, and it throws where the other one warns. Every test uses a
 * temporary home, so folders are made there and Documents resolves to a known place.
 */
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <ox/warnings.hpp>
#include <services/prefs/user_work_folder.hpp>
#include <settings/in_orvane/Settings.hpp>

#include "prefs_support.hpp"

namespace {

using prefs_test::TempHome;
using settings::core::Settings;
namespace fs = std::filesystem;
using ovutil::contextmgr::BlessedOvrID;

boost::shared_ptr<Settings> installRoot() {
    auto root = Settings::createRoot();
    settings::core::addFactoryTree(*root);
    settings::in_orvane::setSettingsRoot(BlessedOvrID, root);
    return root;
}

// The level matters as well as the value: a folder set at "user" level is not created, while one
// set at "session" level is.
void setUserPath(const boost::shared_ptr<Settings>& root, const std::u16string& value,
                 const char* level) {
    root->getSettingsByFullName("orvane")->set("UserPath", value, level);
}

// Joins the recorded warnings and clears them, so each check sees just those raised since the
// previous call.
std::string warnings() {
    std::string all;
    for (const auto& w : matrix::detail::warning_records()) {
        all += w.id + ": " + w.message + "\n";
    }
    matrix::detail::clear_warning_records();
    return all;
}

// The preset texts reveal whether the getter wrote an output: "kept" afterwards means it was left
// alone, while an empty string means it was cleared.
struct Answer {
    std::u16string value = u"kept value";
    std::u16string folder = u"kept";
};

Answer ask(bool factory = false) {
    Answer a;
    svGetPref_UserWorkFolder(a.value, a.folder, factory, BlessedOvrID);
    return a;
}

TEST(UserWorkFolder, PlaceholderAndLiteralValues) {
    TempHome home;
    auto root = installRoot();
    // No user-dirs file is written here, so Documents is expected directly below the home.
    const std::u16string docs = (home.root() / "Documents").u16string();
    const std::u16string h = home.root().u16string();
    struct Case {
        std::u16string value;
        std::u16string folder;
    };
    // The placeholder counts only when the value starts with it, and then later occurrences are
    // replaced too, so the third case contains the Documents path twice. Behind another prefix it
    // stays literal, and the match is case-sensitive.
    const Case cases[] = {
        {u"$documents/Work", docs + u"/Work"},
        {u"$documents", docs},
        {u"$documents/a$documents", docs + u"/a" + docs},
        {h + u"/lit/$documents", h + u"/lit/$documents"},
        {u"$Documents", u"$Documents"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(fl::i18n::to_string(c.value));
        setUserPath(root, c.value, "session");
        const Answer a = ask();
        EXPECT_EQ(a.value, c.value);
        EXPECT_EQ(a.folder, c.folder);
        // The "$Documents" case stays a relative path, so there is no directory to look for under
        // the home.
        if (c.folder.front() == u'/') {
            EXPECT_TRUE(fs::is_directory(fs::path(c.folder)));  // not the user's own choice
        }
        EXPECT_EQ(warnings(), "");
    }
}

TEST(UserWorkFolder, DocumentsFromTheUserDirsFile) {
    TempHome home;
    auto root = installRoot();
    // The Documents line has to be picked out from behind a comment and another entry, $HOME
    // expanded, and the closing slash dropped.
    prefs_test::writeFile(home.root() / ".config/user-dirs.dirs",
                          "# written by xdg-user-dirs-update\nXDG_DESKTOP_DIR=\"$HOME/Desk\"\n"
                          "XDG_DOCUMENTS_DIR=\"$HOME/Papiers/\"\n");
    setUserPath(root, u"$documents", "session");
    EXPECT_EQ(ask().folder, (home.root() / "Papiers").u16string());
}

TEST(UserWorkFolder, EnvironmentOverridesOnlyThePlaceholder) {
    TempHome home;
    auto root = installRoot();
    const std::string dir = (home.root() / "override").string();
    testsupport::ScopedEnv env("ORVANE_USERWORKDIR", dir.c_str());
    setUserPath(root, u"$documents/Work", "session");
    // The variable replaces the whole expanded path, so "/Work" is not appended to it.
    EXPECT_EQ(ask().folder, fl::i18n::to_ustring(dir));
    const std::u16string literal = (home.root() / "literal").u16string();
    setUserPath(root, literal, "session");
    EXPECT_EQ(ask().folder, literal);
    // A folder whose name is not UTF-8 keeps its bytes.
    const testsupport::ScopedEnv bytes("ORVANE_USERWORKDIR", "/tmp/w\xFF");
    setUserPath(root, u"$documents/Work", "session");
    EXPECT_EQ(ask().folder, std::u16string(u"/tmp/w\xDCFF"));
}

TEST(UserWorkFolder, EmptyValueKeepsTheFolderOutput) {
    TempHome home;
    auto root = installRoot();
    // Empty is a valid answer and not a failure: the value output is overwritten, the folder
    // output is left as it was, and no warning is raised.
    setUserPath(root, u"", "user");
    const Answer a = ask();
    EXPECT_EQ(a.value, u"");
    EXPECT_EQ(a.folder, u"kept");
    EXPECT_EQ(warnings(), "");
}

TEST(UserWorkFolder, UserChoiceIsNeverMadeButTheFactoryFolderIs) {
    TempHome home;
    auto root = installRoot();
    const std::u16string mine = (home.root() / "mine").u16string();
    setUserPath(root, mine, "user");
    Answer a = ask();
    EXPECT_EQ(a.folder, mine);
    EXPECT_FALSE(fs::exists(fs::path(mine)));
    // Asking for the factory value passes over the user's own entry, and that folder is created.
    a = ask(true);
    EXPECT_EQ(a.value, u"$documents/ORVANE");
    EXPECT_TRUE(fs::is_directory(home.root() / "Documents/ORVANE"));
    EXPECT_EQ(warnings(), "");
}

TEST(UserWorkFolder, FailuresBecomeWarnings) {
    TempHome home;
    auto root = installRoot();
    // The folder cannot be made: a file is in the way. It is still answered.
    prefs_test::writeFile(home.root() / "file", "");
    // A regular file stands where a parent directory is needed, so creating the folder has to
    // fail.
    const std::u16string blocked = (home.root() / "file/sub").u16string();
    setUserPath(root, blocked, "session");
    Answer a = ask();
    EXPECT_EQ(a.folder, blocked);
    EXPECT_EQ(warnings(),
              "ORVANE:qpath:UnableToCreatePersonalORVANEWorkFolder: Unable to create the "
              "work folder \"" +
                  fl::i18n::to_string(blocked) + "\".\n");

    // No Documents folder: no home.
    testsupport::ScopedEnv noHome("HOME", "");
    testsupport::ScopedEnv noConfig("XDG_CONFIG_HOME", nullptr);
    setUserPath(root, u"$documents/W", "session");
    a = ask();
    EXPECT_EQ(a.value, u"$documents/W");
    // Unlike the case of an empty value, the folder output is cleared here and does not keep its
    // preset.
    EXPECT_EQ(a.folder, u"");
    EXPECT_EQ(warnings(),
              "ORVANE:qpath:UnableToLocatePersonalFolder: Unable to locate the Documents "
              "folder for the work folder \"$documents/W\".\n");
    std::u16string value, folder;
    // Without a machine the same failure reaches the caller as an exception.
    EXPECT_THROW(svGetPref_UserWorkFolder_NonOVM(value, folder, false),
                 services::CouldNotResolveDocumentsDir);
}

TEST(UserWorkFolder, MissingRootOrNode) {
    TempHome home;
    // With no root at all neither output is written. The second half installs a root without the
    // "orvane" node, which gives a different warning but leaves the outputs alone too.
    settings::in_orvane::setSettingsRoot(BlessedOvrID, nullptr);
    Answer a = ask();
    EXPECT_EQ(a.value, u"kept value");
    EXPECT_EQ(a.folder, u"kept");
    EXPECT_EQ(warnings(), "ORVANE:settings:config:NoSettingsRoot: No settings are available.\n");

    settings::in_orvane::setSettingsRoot(BlessedOvrID, Settings::createRoot());
    a = ask();
    EXPECT_EQ(a.value, u"kept value");
    EXPECT_EQ(a.folder, u"kept");
    EXPECT_EQ(warnings(),
              "ORVANE:settings:config:InvalidSettingsPath: The settings node \"orvane\" "
              "does not exist.\n");
}

TEST(UserWorkFolder, WithoutMachineTheStandaloneSettingsAnswer) {
    TempHome home;
    std::u16string value, folder;
    // No settings root is installed by this test; the factory value is expected, and its folder is
    // created.
    svGetPref_UserWorkFolder_NonOVM(value, folder, false);
    EXPECT_EQ(value, u"$documents/ORVANE");
    EXPECT_EQ(folder, (home.root() / "Documents/ORVANE").u16string());
    EXPECT_TRUE(fs::is_directory(home.root() / "Documents/ORVANE"));
}

TEST(UserWorkFolder, ExceptionsKeepTheirText) {
    services::SettingsNodeDoesNotExist e(u"orvane.x");
    services::SettingsNodeDoesNotExist copy = e;
    EXPECT_EQ(copy.GetSettingsPath(), u"orvane.x");
    // The clone belongs to the caller. Rethrowing it through the base pointer must still throw the
    // derived type, or handlers for that type would miss it.
    std::unique_ptr<foundation::core::except::IException> cloned(e.clone());
    EXPECT_THROW(cloned->rethrow(), services::SettingsNodeDoesNotExist);
    services::CouldNotCreateUserWorkFolder moved(services::CouldNotCreateUserWorkFolder(u"/f"));
    EXPECT_EQ(moved.GetUserWorkFolderToCreate(), u"/f");
    EXPECT_EQ(services::CouldNotResolveDocumentsDir(u"$documents").GetPathToResolve(),
              u"$documents");
}

}  // namespace
