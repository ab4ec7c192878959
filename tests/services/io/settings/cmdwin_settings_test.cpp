/*
 * Checks the command window settings object against the settings store behind it, with and without
 * an active machine. Most tests install a fresh root, activate a machine, take the object from
 * getCmdWinSettings and compare its getters with what the store holds at session or user level.
 * Setters write to the session level and getters ask the store again at each query, so a change
 * made directly in the store shows up at once. The installed root is shared state, so a test that
 * needs a particular store installs it before its machine starts. The remaining tests cover the
 * fallback to defaults, the log records and the message for a bad line in the user file.
 */
#include <filesystem>
#include <fstream>
#include <limits>
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <foundation/log/admin.hpp>
#include <foundation/log/diagnostic_logger.hpp>
#include <foundation/log/capture.hpp>
#include <services/io/settings/CmdWinSettings.hpp>
#include <services/io/settings/display_settings.hpp>
#include <services/state/java.hpp>
#include <settings/in_orvane/Settings.hpp>

#include "services/filesystem/fs_support.hpp"
#include "settings_support.hpp"
#include "support/vm.hpp"

namespace services::io::detail {
// Answers the mark and clears it in the same call, so a second call answers false until the window
// size is marked again.
bool takeWindowSizeChanged();
}

namespace {

using namespace services::io;
using settings::core::Settings;

using settings_test::installRoot;

// Looks the node up through the given root, so node(root) reads and writes the same settings that
// the object under test uses.
const auto node = settings_test::commandWindow;

// The baseline shared by three situations: no machine, no store, and a factory root that nobody
// has changed.
void expectDefaults(CmdWinSettings* s) {
    EXPECT_EQ(s->getFormat(), PrintFormatShort);
    EXPECT_EQ(s->getSpacing(), FormatSpacingLoose);
    EXPECT_EQ(s->getNumColumns(), 80u);
    EXPECT_EQ(s->getActualNumColumns(), 80u);
    EXPECT_EQ(s->getNumRows(), 25u);
    EXPECT_FALSE(s->getUse80Columns());
    EXPECT_FALSE(s->getUseTrueFalse());
    EXPECT_FALSE(s->getSuppressCellBraces());
}

TEST(CmdWinSettings, DefaultsWithoutAMachine) {
    CmdWinSettings* s = getCmdWinSettings();
    ASSERT_NE(s, nullptr);
    expectDefaults(s);
    // The message is compared too, so the exception is caught by hand. It names the stored key,
    // not the setter that was called.
    try {
        s->setUse80Columns(true);
        ADD_FAILURE() << "no error";
    } catch (const std::logic_error& e) {
        EXPECT_STREQ(e.what(), "Cannot assign UseEightyColumnDisplayWidth");
    }
    // The newline text follows the spacing: loose gives "\n", while compact, set in a later test,
    // gives an empty string.
    EXPECT_EQ(GetNewline(), std::string("\n"));
    EXPECT_EQ(ioGetNumWindowColumns(), 80u);
    EXPECT_EQ(ioGetNumWindowRows(), 25u);
}

TEST(CmdWinSettings, DefaultsWithoutAStore) {
    // A null root stands for a missing store. It has to be in place before the machine starts and
    // the settings are first asked for.
    settings::in_orvane::setSettingsRoot(ovutil::contextmgr::BlessedOvrID, nullptr);
    testsupport::ActiveVm vm;
    CmdWinSettings* s = getCmdWinSettings();
    expectDefaults(s);
    EXPECT_EQ(getCmdWinSettings(), s);
    // Reads can fall back to a default, but a write has nowhere to go and must report that.
    EXPECT_THROW(s->setFormat(PrintFormatLong), std::logic_error);
}

TEST(CmdWinSettings, ReadsAndWritesTheStoreAtSessionLevel) {
    auto root = installRoot();
    testsupport::ActiveVm vm;
    CmdWinSettings* s = getCmdWinSettings();
    expectDefaults(s);
    s->setFormat(PrintFormatLongG);
    s->setSpacing(FormatSpacingCompact);
    s->setUseTrueFalse(true);
    s->setSuppressCellBraces(true);
    // Formats and spacings are stored as text, so the enum values have to map to exactly these
    // names.
    EXPECT_EQ(node(root)->get<std::u16string>("NumericFormat", "session"), u"longG");
    EXPECT_EQ(node(root)->get<std::u16string>("DisplayLineSpacing", "session"), u"compact");
    EXPECT_TRUE(node(root)->get<bool>("UseTrueFalseForLogical", "session"));
    EXPECT_EQ(s->getFormat(), PrintFormatLongG);
    EXPECT_EQ(s->getSpacing(), FormatSpacingCompact);
    EXPECT_TRUE(s->getSuppressCellBraces());
    // A change made by anyone is seen by the next query.
    node(root)->set<std::u16string>("NumericFormat", u"RATIONAL", "user");
    // A session value hides the user value, so it has to be removed before RATIONAL can take
    // effect.
    node(root)->unset("NumericFormat", "session");
    EXPECT_EQ(s->getFormat(), PrintFormatRational);
    // The store accepts the text as it is; the error comes when the getter turns it into a format.
    node(root)->set<std::u16string>("NumericFormat", u"bogus", "session");
    EXPECT_THROW(s->getFormat(), std::invalid_argument);
}

// A format name in the user settings file that no format has is reported
// once, when the file is read, and the default format stands; the line stays
// in the file until the user keeps a format there.
TEST(CmdWinSettings, AnUnknownFormatInTheUserFileIsReportedOnceAndTheDefaultStands) {
    fstest::TempDir dir;
    // Points the user settings at the temporary directory. This must happen before the roots are
    // reset, since the file is looked up again after that.
    testsupport::ScopedEnv config("XDG_CONFIG_HOME", dir.path().c_str());
    const std::string file = dir.path("orvane/V3107k/user_settings.txt");
    std::filesystem::create_directories(dir.path("orvane/V3107k"));
    const std::string header =
        "# User settings, kept by the settings store. One value a line:\n"
        "# node.path/Key = bool|int|text|ints|texts VALUE\n";
    const std::string unknown = "orvane.commandwindow/NumericFormat = text \"nosuch\"\n";
    std::ofstream(file) << header << "orvane.commandwindow/DisplayLineSpacing = text \"compact\"\n"
                        << unknown;
    settings::in_orvane::resetSettingsRoots();
    testsupport::ActiveVm vm;
    // The capture has to start before the first use of the settings, because the report is written
    // when the file is read.
    testing::internal::CaptureStderr();
    CmdWinSettings* s = getCmdWinSettings();
    EXPECT_EQ(s->getFormat(), PrintFormatShort);
    // The second query would add a second message to the captured text if the report were made per
    // read.
    EXPECT_EQ(s->getFormat(), PrintFormatShort);
    EXPECT_EQ(s->getSpacing(), FormatSpacingCompact);
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "settings: the user settings file \"" + file +
                  "\", line 4: the value of orvane.commandwindow/NumericFormat is refused by that "
                  "setting; it is kept in the file but not used, and the default stands\n");
    auto root = settings::in_orvane::getSettingsRoot(ovutil::contextmgr::BlessedOvrID);
    // A user-level write rewrites the file. The spacing line changes, while the header and the
    // refused line must come through untouched.
    node(root)->set<std::u16string>("DisplayLineSpacing", u"loose", "user");
    std::ifstream in(file);
    const std::string kept(std::istreambuf_iterator<char>(in), {});
    EXPECT_EQ(kept,
              header + "orvane.commandwindow/DisplayLineSpacing = text \"loose\"\n" + unknown);
    // A valid value takes the place of the refused line instead of being added after it, so the
    // key still appears once.
    node(root)->set<std::u16string>("NumericFormat", u"long", "user");
    std::ifstream again(file);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(again), {}),
              header +
                  "orvane.commandwindow/DisplayLineSpacing = text \"loose\"\n"
                  "orvane.commandwindow/NumericFormat = text \"long\"\n");
    EXPECT_EQ(s->getFormat(), PrintFormatLong);
}

TEST(CmdWinSettings, SpacingTexts) {
    auto root = installRoot();
    testsupport::ActiveVm vm;
    CmdWinSettings* s = getCmdWinSettings();
    // Unlike format names, the spacing text is case-sensitive, and an unknown or empty text
    // quietly reads as loose instead of throwing.
    for (const char16_t* text : {u"Compact", u"COMPACT", u"tight", u""}) {
        node(root)->set<std::u16string>("DisplayLineSpacing", text, "session");
        EXPECT_EQ(s->getSpacing(), FormatSpacingLoose);
    }
    // A value outside the enum is stored as "loose", so the store never receives a text made from
    // the number 3.
    s->setSpacing(static_cast<FormatSpacing>(3));
    EXPECT_EQ(node(root)->get<std::u16string>("DisplayLineSpacing"), u"loose");
    // The setter answers the spacing that was in force before the call, so the second call returns
    // what the first one set.
    EXPECT_EQ(SetFormatSpacing(FormatSpacingCompact), FormatSpacingLoose);
    EXPECT_EQ(SetFormatSpacing(FormatSpacingCompact), FormatSpacingCompact);
    EXPECT_EQ(GetNewline(), std::string(""));
    SetPrtfmt(PrintFormatHex);
    EXPECT_EQ(GetPrtfmt(), PrintFormatHex);
}

TEST(CmdWinSettings, WindowSizeClampsAndSaturates) {
    auto root = installRoot();
    testsupport::ActiveVm vm;
    CmdWinSettings* s = getCmdWinSettings();
    // The pair holds columns first, then rows. Reading clamps to 0 through 65535: -5 columns
    // become 0 and 70000 rows become 65535.
    node(root)->set<std::vector<int>>("WindowSize", {-5, 70000}, "session");
    EXPECT_EQ(s->getActualNumColumns(), 0u);
    EXPECT_EQ(s->getNumRows(), 65535u);
    // The count is above the largest int, so it is stored as 2147483647. The setter writes the
    // whole pair, and the rows go back as the clamped 65535, not the 70000 stored before.
    s->setNumColumns(std::size_t(3000000000u));
    EXPECT_EQ(node(root)->get<std::vector<int>>("WindowSize"),
              (std::vector<int>{2147483647, 65535}));
    EXPECT_EQ(s->getActualNumColumns(), 65535u);
}

// A short "WindowSize" reads its missing elements as defaults, and logs it.
TEST(CmdWinSettings, ShortWindowSizeReadsDefaults) {
    auto root = installRoot();
    testsupport::ActiveVm vm;
    CmdWinSettings* s = getCmdWinSettings();
    node(root)->set<std::vector<int>>("WindowSize", {120}, "session");
    EXPECT_EQ(s->getActualNumColumns(), 120u);
    EXPECT_EQ(s->getNumRows(), 25u);
    // Writing the rows completes the short pair: the stored 120 columns are kept and {120} becomes
    // {120, 30}.
    s->setNumRows(30);
    EXPECT_EQ(node(root)->get<std::vector<int>>("WindowSize"), (std::vector<int>{120, 30}));
    node(root)->set<std::vector<int>>("WindowSize", {}, "session");
    EXPECT_EQ(s->getNumColumns(), 80u);
    EXPECT_EQ(s->getNumRows(), 25u);
}

// With the 80-column option on the real width stays stored; the getters cap.
TEST(CmdWinSettings, EightyColumnOptionKeepsTheRealWidth) {
    auto root = installRoot();
    testsupport::ActiveVm vm;
    CmdWinSettings* s = getCmdWinSettings();
    node(root)->set<std::vector<int>>("WindowSize", {132, 40}, "session");
    s->setUse80Columns(true);
    EXPECT_EQ(s->getActualNumColumns(), 132u);
    EXPECT_EQ(s->getNumColumns(), 80u);
    EXPECT_EQ(s->getNumRows(), 40u);
    // The width written back along with the rows must be the real 132. Using the capped 80 would
    // lose the user's width for good.
    s->setNumRows(50);
    EXPECT_EQ(node(root)->get<std::vector<int>>("WindowSize"), (std::vector<int>{132, 50}));
    s->setNumColumns(100);
    EXPECT_EQ(node(root)->get<std::vector<int>>("WindowSize"), (std::vector<int>{100, 50}));
    EXPECT_EQ(s->getNumColumns(), 80u);
    // Turning the option off brings back the 100 that was stored while the getter still answered
    // 80.
    s->setUse80Columns(false);
    EXPECT_EQ(s->getNumColumns(), 100u);
}

TEST(CmdWinSettings, StoreErrorOnReadAnswersTheDefaultAndLogs) {
    // A bare root without the factory tree is needed here, so that the key can be created with an
    // integer in place of a bool.
    auto root = Settings::createRoot();
    auto cw = root->addNodes("orvane.commandwindow");
    cw->addKey("UseTrueFalseForLogical", 1);  // the wrong type: every read fails
    settings::in_orvane::setSettingsRoot(ovutil::contextmgr::BlessedOvrID, root);
    // Logging, the channel and the capture are all set up before the first read; a record written
    // earlier would be missed.
    foundation::log::set_logging_enabled(true);
    foundation::log::set_channel_mask("services::io::CmdWinSettings", 16);
    foundation::log::CaptureSink capture;
    testsupport::ActiveVm vm;
    EXPECT_FALSE(getCmdWinSettings()->getUseTrueFalse());
    bool logged = false;
    for (const auto& record : capture.records()) {
        // Searching backwards from position 0 can match only at the start, so this is a test for
        // the prefix.
        logged = logged || record.text.rfind("Exception caught: ", 0) == 0;
    }
    EXPECT_TRUE(logged);
}

TEST(CmdWinSettings, ListenerFollowsChangesAndEndsWithTheMachine) {
    auto root = installRoot();
    foundation::log::set_logging_enabled(true);
    foundation::log::set_channel_mask("services::io::CmdWinSettings", 16 | 2);
    foundation::log::CaptureSink capture;
    {
        // The inner block sets the machine's lifetime. The change inside it must be logged, and
        // the one after the block must not.
        testsupport::ActiveVm vm;
        getCmdWinSettings();
        node(root)->set<bool>("SuppressCellBraces", true, "session");
    }
    node(root)->set<bool>("SuppressCellBraces", false, "session");
    std::vector<std::string> notes;
    for (const auto& record : capture.records()) {
        // Other records may share the capture, so only the change note and the line of current
        // values that goes with it are kept.
        if (record.text == "orvane.commandwindow settings changed" ||
            record.text.rfind(" getUse80Columns()=", 0) == 0) {
            notes.push_back(record.text);
        }
    }
    // One pair of notes proves both halves: the listener answered the first change, and it was
    // gone by the second.
    EXPECT_EQ(notes, (std::vector<std::string>{
                         "orvane.commandwindow settings changed",
                         " getUse80Columns()=0 getActualNumColumns()=80 getNumColumns()=80 "
                         "getNumRows()=25 getSpacingAsString(getSpacing())=loose "
                         "services::io::getPrintFormatName(getFormat())=short"}));
}

TEST(CmdWinSettings, FirstUseWithoutDesktopMarksTheWindowSize) {
    installRoot();
    svJavaSetSupport(JOI_None);
    testsupport::ActiveVm vm;
    // Discards a mark left from before, so that the next result can come only from the first use
    // of the settings.
    detail::takeWindowSizeChanged();
    getCmdWinSettings();
    EXPECT_TRUE(detail::takeWindowSizeChanged());
    // Asking again under the same machine is not a first use and must leave the mark clear.
    getCmdWinSettings();
    EXPECT_FALSE(detail::takeWindowSizeChanged());
}

}  // namespace
