/*
 * Checks how the folders for preferences and local settings are derived from HOME, XDG_CONFIG_HOME
 * and XDG_DATA_HOME, first through the C++ getters and then through the ovr_pref_dir entry point.
 * TempHome points the three variables at a new temporary folder, and further ScopedEnv objects
 * change them during a test, so the getters have to follow the environment from call to call.
 * Several getters have a narrow twin with "Old" in its name, which must give the same path. The
 * preference folder is made on disk when the caller asks for it.
 */
#include <cmath>
#include <limits>
#include <string>

#include <gtest/gtest.h>

#include <ox/matrix.hpp>
#include <services/prefs/preferences.hpp>

#include "prefs_support.hpp"
#include "support/arrays.hpp"

namespace {

using prefs_test::TempHome;
namespace fs = std::filesystem;

std::u16string u(const fs::path& p) {
    return p.u16string();
}

TEST(PreferenceFolders, FollowTheEnvironment) {
    TempHome home;
    EXPECT_EQ(svGetPreferencesDirectory(false), u(home.preferences()));
    EXPECT_STREQ(svGetPreferencesDirectoryOld(false), home.preferences().c_str());
    EXPECT_FALSE(fs::exists(home.preferences()));
    EXPECT_EQ(svGetLocalSettingsDirectory(), u(home.localSettings()));
    EXPECT_STREQ(svGetLocalSettingsDirectoryOld(), home.localSettings().c_str());
    EXPECT_EQ(svGetTimestampFileName(), u(home.preferences() / "orvane.timestamp"));
    EXPECT_STREQ(svGetTimestampFileNameOld(), (home.preferences() / "orvane.timestamp").c_str());
    EXPECT_EQ(svGetDefaultPreferencesDirectory(), u(home.preferences()));
    EXPECT_EQ(svOrvaneDefaultPrefDirPrefix(), u(home.preferences()));
    EXPECT_EQ(svOrvaneDefaultPrefDirSuffix("custom"), "orvane/V3107k/custom");
    EXPECT_EQ(svOrvaneDefaultPrefDirSuffix(""), "orvane/V3107k");
    // Null is taken like the empty text: no subfolder is appended.
    EXPECT_EQ(svOrvaneDefaultPrefDirSuffix(nullptr), "orvane/V3107k");

    // Without the XDG variables: below the home folder; the configured
    // folders move, the default one stays.
    testsupport::ScopedEnv config("XDG_CONFIG_HOME", (home.root() / "elsewhere").c_str());
    testsupport::ScopedEnv data("XDG_DATA_HOME", nullptr);
    EXPECT_EQ(svGetPreferencesDirectory(false), u(home.root() / "elsewhere/orvane/V3107k"));
    EXPECT_EQ(svGetDefaultPreferencesDirectory(), u(home.preferences()));
    EXPECT_STREQ(svGetDefaultPreferencesDirectoryOld(), home.preferences().c_str());
    EXPECT_EQ(svGetLocalSettingsDirectory(), u(home.localSettings()));
    // A relative data folder is passed over for the one below HOME, unlike a relative
    // XDG_CONFIG_HOME, which raises an error.
    testsupport::ScopedEnv relativeData("XDG_DATA_HOME", "relative/data");  // ignored
    EXPECT_EQ(svGetLocalSettingsDirectory(), u(home.localSettings()));
}

TEST(PreferenceFolders, CreateMakesThePreferenceFolder) {
    TempHome home;
    EXPECT_EQ(svGetPreferencesDirectory(true), u(home.preferences()));
    EXPECT_TRUE(fs::is_directory(home.preferences()));
}

TEST(PreferenceFolders, NoHomeGivesEmptyAnswers) {
    TempHome home;
    testsupport::ScopedEnv noHome("HOME", "");
    testsupport::ScopedEnv noConfig("XDG_CONFIG_HOME", nullptr);
    testsupport::ScopedEnv noData("XDG_DATA_HOME", nullptr);
    // The password database may still know a home: then it is used.
    if (!std::u16string(svGetPreferencesDirectory(false)).empty()) {
        // The checks below hold just for an account without any home, so elsewhere the test ends
        // here.
        GTEST_SKIP() << "the password database names a home folder";
    }
    EXPECT_EQ(svGetLocalSettingsDirectory(), u"");
    EXPECT_EQ(svGetTimestampFileName(), u"");
    EXPECT_STREQ(svGetPreviousPreferencesDirectoryOld(), "");
}

TEST(PreferenceFolders, PreviousReleaseIsTheLastFolderSortingBefore) {
    TempHome home;
    EXPECT_EQ(svGetPreviousPreferencesDirectory(), u"");
    const fs::path releases = home.preferences().parent_path();
    // V3107k is the current release and V3108a sorts after it, so neither can be the previous one;
    // of V3106a and V3107j the later wins.
    for (const char* name : {"V3106a", "V3107j", "V3108a", "V3107k"}) {
        fs::create_directories(releases / name);
    }
    // "V3107ja" sorts between V3107j and the current V3107k, so it would win if plain files were
    // not passed over.
    prefs_test::writeFile(releases / "V3107ja", "a file, not a release folder");
    EXPECT_EQ(svGetPreviousPreferencesDirectory(), u(releases / "V3107j"));
    EXPECT_STREQ(svGetPreviousPreferencesDirectoryOld(), (releases / "V3107j").c_str());
}

TEST(PreferenceFolders, OneSlotPerGetterAndThread) {
    TempHome home;
    const std::u16string& first = svGetLocalSettingsDirectory();
    testsupport::ScopedEnv data("XDG_DATA_HOME", (home.root() / "data2").c_str());
    const std::u16string& second = svGetLocalSettingsDirectory();
    // Both references name the getter's one slot, which the second call has overwritten: `first`
    // now shows data2 as well. A caller that needs a path across calls must copy it.
    EXPECT_EQ(&first, &second);
    EXPECT_EQ(first, u(home.root() / "data2/orvane/V3107k"));

    const char* old = svGetPreferencesDirectoryOld(false);
    const std::string oldCopy = old;
    testsupport::ScopedEnv config("XDG_CONFIG_HOME", (home.root() / "config2").c_str());
    const std::u16string& wide = svGetPreferencesDirectory(false);
    EXPECT_EQ(wide, u(home.root() / "config2/orvane/V3107k"));
    EXPECT_EQ(std::string(old), oldCopy);  // the narrow twin's slot is its own
    testsupport::ScopedEnv config3("XDG_CONFIG_HOME", (home.root() / "config3").c_str());
    // The reverse direction: a call of the narrow getter leaves the wide slot at config2.
    svGetPreferencesDirectoryOld(false);
    EXPECT_EQ(wide, u(home.root() / "config2/orvane/V3107k"));
}

TEST(PreferenceFolders, RelativePathIsAUserError) {
    TempHome home;
    testsupport::ScopedEnv config("XDG_CONFIG_HOME", "relative/config");
    const std::string message =
        "The preference folder \"relative/config\" (XDG_CONFIG_HOME) is a relative path; "
        "relative preference folders are not supported.";
    for (bool narrow : {false, true}) {
        testing::internal::CaptureStderr();
        const prefs_test::Raised r = prefs_test::raised([&] {
            // The two getters return different types, so both branches are cast to void to fit one
            // conditional expression.
            narrow ? (void)svGetPreferencesDirectoryOld(true)
                   : (void)svGetPreferencesDirectory(true);
        });
        // Besides being raised, the message goes to stderr with a space and a line feed added.
        EXPECT_EQ(testing::internal::GetCapturedStderr(), message + " \n");
        EXPECT_EQ(r.id, "ORVANE:prefs:RelativePreferencePath");
        EXPECT_EQ(r.text, message);
    }
}

// ---- ovr_pref_dir ----------------------------------------------------------

std::string callPrefDir(const oxArray* input, int nlhs = 1) {
    oxArray* out[1] = {nullptr};
    const oxArray* in[1] = {input};
    // A null input becomes a call with no inputs. The answer is read from out[0] even when nlhs is
    // 0, so the function has to fill that slot regardless.
    ovr_pref_dir(nlhs, out, input ? 1 : 0, in);
    matrix::array_ptr result = matrix::from_orvane(out[0]);
    EXPECT_TRUE(oxIsChar(result.get()));
    return fl::i18n::to_string(
        std::u16string(oxGetChars(result.get()), oxGetNumberOfElements(result.get())));
}

TEST(OvrPrefDir, CreatesOnlyWhenAskedByANonzeroScalar) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Case {
        const char* name;
        matrix::array_ptr input;  // null: no input
        bool creates;
    };
    // The test is for nonzero, not for positive: -2 and NaN create the folder too.
    Case cases[] = {
        {"none", nullptr, false},
        {"0", matrix::create(0.0), false},
        {"false", matrix::from_orvane(oxCreateLogicalScalar(false)), false},
        {"1", matrix::create(1.0), true},
        {"true", matrix::from_orvane(oxCreateLogicalScalar(true)), true},
        {"-2", testsupport::dense<std::int8_t>({-2}), true},
        {"NaN", matrix::create(nan), true},
    };
    for (Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new home for each case, since a folder made by an earlier one would spoil the check of
        // a case that creates nothing.
        TempHome home;
        EXPECT_EQ(callPrefDir(c.input.get(), 0), home.preferences().string());
        EXPECT_EQ(fs::is_directory(home.preferences()), c.creates);
    }
}

TEST(OvrPrefDir, BadInputsAndArgumentCounts) {
    TempHome home;
    // A character, a cell, two elements and none: the text "1" is refused although it is a single
    // element.
    matrix::array_ptr bad[] = {
        matrix::create(std::string_view("1")),
        matrix::from_orvane(oxCreateCellMatrix(1, 1)),
        testsupport::dense<double>({1, 2}),
        testsupport::dense<double>({}),
    };
    for (const auto& input : bad) {
        const prefs_test::Raised r = prefs_test::raised([&] { callPrefDir(input.get()); });
        EXPECT_EQ(r.id, "ORVANE:prefs:BadInput");
        EXPECT_EQ(r.text, "Input must be a numeric or logical scalar.");
    }
    oxArray* out[2] = {nullptr, nullptr};
    matrix::array_ptr one = matrix::create(1.0);
    const oxArray* in[2] = {one.get(), one.get()};
    EXPECT_EQ(prefs_test::raised([&] { ovr_pref_dir(1, out, 2, in); }).id, "ORVANE:maxrhs");
    EXPECT_EQ(prefs_test::raised([&] { ovr_pref_dir(2, out, 0, in); }).id, "ORVANE:maxlhs");
    // A negative count is reported as too few inputs.
    EXPECT_EQ(prefs_test::raised([&] { ovr_pref_dir(1, out, -1, in); }).id, "ORVANE:minrhs");
    // The rejected calls must leave no output behind.
    EXPECT_EQ(out[0], nullptr);
}

TEST(OvrPrefDir, FolderThatCannotBeMadeIsMkdirFailed) {
    TempHome home;
    // A file where the configuration home should be: the folder cannot be made.
    prefs_test::writeFile(home.root() / ".config", "not a folder");
    // The folder is made just on request, so a nonzero input is needed to reach the failure:
    // .config is a file, and orvane/V3107k cannot be made below it.
    matrix::array_ptr yes = matrix::create(1.0);
    const prefs_test::Raised r = prefs_test::raised([&] { callPrefDir(yes.get()); });
    EXPECT_EQ(r.id, "ORVANE:prefs:MkdirFailed");
    EXPECT_EQ(r.text,
              "Unable to create the preference folder \"" + home.preferences().string() + "\".");
}

}  // namespace
