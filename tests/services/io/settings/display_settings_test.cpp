/*
 * Checks the free functions and builtins that give the window size and tab size, above the stored
 * settings. A window count comes from the override if one is set and otherwise from the settings
 * object, which reads the stored pair of columns and rows. The setters change that pair and answer
 * the earlier count. The tab size follows its own setting and keeps the last usable value.
 */
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include <foundation/core/except/Exception.hpp>
#include <ox/matrix.hpp>
#include <services/io/settings/CmdWinSettings.hpp>
#include <services/io/settings/display_settings.hpp>
#include <settings/in_orvane/Settings.hpp>

#include "services/io/settings/display_settings_detail.hpp"
#include "support/vm.hpp"
#include "settings_support.hpp"

namespace {

using namespace services::io;
using settings::core::Settings;

using settings_test::installRoot;

std::vector<int> windowSize(const boost::shared_ptr<Settings>& root) {
    return root->getSettingsByFullName("orvane.commandwindow")->get<std::vector<int>>("WindowSize");
}

TEST(WindowSizeOverride, WinsOverTheStoreUntilCleared) {
    installRoot();
    testsupport::ActiveVm vm;
    // The 80-column option is on so that the later 100 shows the override also escapes that cap,
    // not just the stored width.
    getCmdWinSettings()->setUse80Columns(true);
    // Rows come first here, while the stored pair has columns first.
    ioSetCustomCommandWindowSize(30, 100);
    EXPECT_EQ(ioGetNumWindowRows(), 30u);
    EXPECT_EQ(ioGetNumWindowColumns(), 100u);
    EXPECT_EQ(ioGetActualNumWindowColumns(), 100u);
    // Passing none drops the override for the rows, which go back to the stored 25, while the
    // columns keep an override of their own.
    ioSetCustomCommandWindowSize(boost::none, 100000);
    EXPECT_EQ(ioGetNumWindowColumns(), 100000u);  // no clamp on the override
    EXPECT_EQ(ioGetNumWindowRows(), 25u);
    ioSetCustomCommandWindowSize(boost::none, boost::none);
    EXPECT_EQ(ioGetNumWindowColumns(), 80u);
    EXPECT_EQ(ioGetActualNumWindowColumns(), 80u);
}

TEST(WindowSizeSetters, ReturnThePreviousCount) {
    auto root = installRoot();
    testsupport::ActiveVm vm;
    EXPECT_EQ(ioSetNumWindowColumns(100), 80u);
    EXPECT_EQ(ioSetNumWindowColumns(120), 100u);
    EXPECT_EQ(windowSize(root), (std::vector<int>{120, 25}));
    EXPECT_EQ(ioSetNumWindowRows(40), 25u);
    EXPECT_EQ(windowSize(root), (std::vector<int>{120, 40}));
    getCmdWinSettings()->setUse80Columns(true);
    // The previous count is the one the capped getter gave, 80, although 120 was stored. The new
    // 132 is still stored in full.
    EXPECT_EQ(ioSetNumWindowColumns(132), 80u);
    EXPECT_EQ(windowSize(root), (std::vector<int>{132, 40}));
    EXPECT_EQ(ioGetNumWindowColumns(), 80u);
    EXPECT_EQ(ioGetActualNumWindowColumns(), 132u);
    EXPECT_EQ(ioSetNumWindowRows(50), 40u);
    EXPECT_EQ(windowSize(root), (std::vector<int>{132, 50}));
}

TEST(WindowSizeSetters, WithoutAMachineTheChangeIsRefusedNotQueued) {
    try {
        ioSetNumWindowColumns(100);
        ADD_FAILURE() << "no error";
    } catch (const std::logic_error& e) {
        EXPECT_STREQ(e.what(), "Cannot assign WindowSize");
    }
}

TEST(WindowSizeSetters, QueuedChangeOptions) {
    // Looks at the options alone, so no request has to be queued and no machine is needed.
    const cmddistributor::RunOptions options = detail::windowSizeRequestOptions();
    EXPECT_EQ(options.getWhenToDequeue(), 1);
    EXPECT_EQ(options.getLabel(), u"orvane.commandwindow");
    EXPECT_FALSE(options.getOutSink());
    EXPECT_FALSE(options.getErrSink());
}

// Fails if the call returns normally. An exception of another type is not caught here and fails
// the test through the framework.
template <class F>
void expectUserError(F&& call, const std::string& id) {
    try {
        call();
        ADD_FAILURE() << "no error";
    } catch (const foundation::core::except::IMsgIDException& e) {
        EXPECT_EQ(e.get_error_id(), id);
    }
}

TEST(WindowSizeBuiltins, AnswerTheCountsAndCheckArguments) {
    installRoot();
    testsupport::ActiveVm vm;
    // Both values differ from the defaults of 80 and 25, so a builtin that ignored the override or
    // swapped the two would be noticed.
    ioSetCustomCommandWindowSize(33, 111);
    oxArray* out[1] = {nullptr};
    numWindowColsFcn(1, out, 0, nullptr);
    EXPECT_EQ(oxGetScalar(out[0]), 111.0);
    numWindowRowsFcn(0, out, 0, nullptr);  // filled also when no output is asked for
    EXPECT_EQ(oxGetScalar(out[0]), 33.0);
    oxDestroyArray(out[0]);
    const oxArray* in[1] = {nullptr};
    expectUserError([&] { numWindowRowsFcn(0, out, 1, in); }, "ORVANE:maxrhs");
    // The output array has a single slot, so the count must be refused before a second output is
    // written.
    expectUserError([&] { numWindowColsFcn(2, out, 0, in); }, "ORVANE:maxlhs");
}

TEST(TabSize, FollowsTheSettingAndIgnoresBadValues) {
    auto root = installRoot();
    auto tab = root->getSettingsByFullName("orvane.editor.tab");
    tab->set<int>("TabSize", 8, "session");
    oxArray* out[1] = {nullptr};
    getTabSizeBuiltin(1, out, 0, nullptr);
    EXPECT_EQ(oxGetScalar(out[0]), 8.0);
    tab->set<int>("TabSize", 2, "session");
    getTabSizeBuiltin(1, out, 0, nullptr);
    EXPECT_EQ(oxGetScalar(out[0]), 2.0);
    // Zero and negative sizes can be stored, but the builtin goes on answering 2, the last
    // positive value it saw.
    tab->set<int>("TabSize", 0, "session");
    tab->set<int>("TabSize", -3, "session");
    getTabSizeBuiltin(0, out, 0, nullptr);
    EXPECT_EQ(oxGetScalar(out[0]), 2.0);
    oxDestroyArray(out[0]);
    const oxArray* in[1] = {nullptr};
    expectUserError([&] { getTabSizeBuiltin(0, out, 1, in); }, "ORVANE:maxrhs");
    expectUserError([&] { getTabSizeBuiltin(2, out, 0, in); }, "ORVANE:maxlhs");
}

TEST(TabSize, FourWithoutAStore) {
    // With no store to follow, the builtin answers its own default.
    settings::in_orvane::setSettingsRoot(ovutil::contextmgr::BlessedOvrID, nullptr);
    oxArray* out[1] = {nullptr};
    getTabSizeBuiltin(1, out, 0, nullptr);
    EXPECT_EQ(oxGetScalar(out[0]), 4.0);
    oxDestroyArray(out[0]);
}

}  // namespace
