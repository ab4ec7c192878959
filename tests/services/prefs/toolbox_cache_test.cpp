/*
 * Checks how the toolbox cache mode is decided and how the cache file names are built. The mode
 * comes from a setting in an installed settings root, together with a line in the legacy
 * preference file of a temporary home. The names come from the installation root, the local
 * settings folder and a hash, and names that grow too long must raise an error. The settings root
 * is process-wide state, so a test that depends on it installs its own first.
 */
#include <string>

#include <gtest/gtest.h>

#include <services/prefs/toolbox_cache.hpp>
#include <services/state/install_root.hpp>
#include <settings/in_orvane/Settings.hpp>
#include <ut/hash.hpp>

#include "prefs_support.hpp"

namespace {

using prefs_test::TempHome;
using settings::core::Settings;
namespace fs = std::filesystem;

// Builds a root with the factory tree, sets the cache switch at session level and makes it the
// current root, replacing the one before.
boost::shared_ptr<Settings> installRoot(bool enabled) {
    auto root = Settings::createRoot();
    settings::core::addFactoryTree(*root);
    root->getSettingsByFullName("orvane.toolboxpathcache")
        ->set("EnableToolboxPathCache", enabled, "session");
    settings::in_orvane::setSettingsRoot(ovutil::contextmgr::BlessedOvrID, root);
    return root;
}

TEST(ToolboxCachePreference, FromTheSettingAndTheLegacyPreference) {
    TempHome home;
    const fs::path prf = home.preferences() / "orvane.prf";
    struct Case {
        const char* file;  // null: no file
        ToolboxCachePref answer;
    };
    // The letter B and the word true match in either case, but a trailing space makes the value
    // something other than true, and diagnostics stay off.
    const Case cases[] = {
        {nullptr, ToolboxCacheOn},
        {"Other=I1\n", ToolboxCacheOn},
        {"GeneralUseToolboxCacheDiag=Bfalse\n", ToolboxCacheOn},
        {"GeneralUseToolboxCacheDiag=Btrue\n", ToolboxCacheOnWithDiagnostics},
        {"GeneralUseToolboxCacheDiag=btrue\n", ToolboxCacheOnWithDiagnostics},
        {"GeneralUseToolboxCacheDiag=BTRUE\n", ToolboxCacheOnWithDiagnostics},
        {"GeneralUseToolboxCacheDiag=Btrue \n", ToolboxCacheOn},
    };
    installRoot(true);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file ? c.file : "no file");
        std::error_code ec;
        // The error code overload keeps the first case, where there is no file yet, from throwing.
        fs::remove(prf, ec);
        if (c.file) {
            prefs_test::writeFile(prf, c.file);
        }
        EXPECT_EQ(svGetCachePreference(), c.answer);
    }
    installRoot(false);
    EXPECT_EQ(svGetCachePreference(), ToolboxCacheOff);
}

TEST(ToolboxCachePreference, OffWithoutRootOrNode) {
    TempHome home;
    // The file asks for diagnostics, which shows that it cannot turn the cache on when the setting
    // is unavailable.
    prefs_test::writeFile(home.preferences() / "orvane.prf", "GeneralUseToolboxCacheDiag=Btrue\n");
    settings::in_orvane::setSettingsRoot(ovutil::contextmgr::BlessedOvrID, nullptr);
    EXPECT_EQ(svGetCachePreference(), ToolboxCacheOff);
    settings::in_orvane::setSettingsRoot(ovutil::contextmgr::BlessedOvrID, Settings::createRoot());
    EXPECT_EQ(svGetCachePreference(), ToolboxCacheOff);
}

TEST(ToolboxCacheFiles, SystemFilesInTheInstallation) {
    const std::string root = svOrvaneRoot();
    const char* ovr = svGetSystemToolboxCacheFile(true);
    const char* full = svGetSystemToolboxCacheFile(false);
    // Comparing char pointers compares addresses: a repeated call returns the same buffer, and the
    // two forms do not share one, so both texts can still be read below.
    EXPECT_EQ(svGetSystemToolboxCacheFile(true), ovr);
    EXPECT_EQ(svGetSystemToolboxCacheFile(false), full);
    EXPECT_EQ(std::string(ovr), root + "/toolbox/local/toolbox_cache-ovr-glnxa64.xml");
    EXPECT_EQ(std::string(full), root + "/toolbox/local/toolbox_cache-glnxa64.xml");
}

TEST(ToolboxCacheFiles, UserFilesCarryReleaseAndRootHash) {
    TempHome home;
    // The hash is taken over the installation root with seed 0 and written in decimal, so the
    // expected names follow the root the test runs under.
    const std::string hash = std::to_string(ut_hash_string(0, svOrvaneRoot()));
    const std::string folder = home.localSettings().string();
    const std::string full = folder + "/toolbox_cache-31.7.0-" + hash + "-glnxa64.xml";
    const std::string ovr = folder + "/toolbox_cache-ovr-31.7.0-" + hash + "-glnxa64.xml";
    EXPECT_EQ(svGetToolboxCacheFile(false), fl::i18n::to_ustring(full));
    EXPECT_EQ(svGetToolboxCacheFile(true), fl::i18n::to_ustring(ovr));
    EXPECT_STREQ(svGetToolboxCacheFileOld(false), full.c_str());
    const char* old = svGetToolboxCacheFileOld(true);
    EXPECT_STREQ(old, ovr.c_str());
    // Both forms share this buffer, so the call overwrites the text that old points to. The text
    // checks therefore come before it.
    EXPECT_EQ(svGetToolboxCacheFileOld(false), old);  // the thread's one buffer
}

TEST(ToolboxCacheFiles, TooLongLocalFolderRaisesFilenameTooLong) {
    TempHome home;
    // The folder is never created; only the length of its path matters here.
    const std::string longFolder = home.root().string() + "/" + std::string(1300, 'd');
    testsupport::ScopedEnv data("XDG_DATA_HOME", longFolder.c_str());
    const prefs_test::Raised r = prefs_test::raised([] { svGetToolboxCacheFileOld(false); });
    EXPECT_EQ(r.id, "ORVANE:fileio:filenameTooLong");
    EXPECT_EQ(r.text, "The file name is too long.");
    // The UTF-16 form has no such limit.
    EXPECT_EQ(svGetToolboxCacheFile(false).size() > 1300, true);
}

TEST(ToolboxCacheFiles, TooLongRootRaisesFilenameTooLong) {
    // Whatever the call prints to stderr about this root is captured and dropped.
    testing::internal::CaptureStderr();
    svSetOVRoot(("/" + std::string(1300, 'r')).c_str());
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(prefs_test::raised([] { svGetSystemToolboxCacheFile(false); }).id,
              "ORVANE:fileio:filenameTooLong");
    // Null takes back the overlong root. The failed attempt must not be remembered, or the next
    // call could not return a name.
    svSetOVRoot(nullptr);
    EXPECT_NE(svGetSystemToolboxCacheFile(false), nullptr);  // made on the next call
}

}  // namespace
