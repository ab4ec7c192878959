/*
 * Runs the window and tab size functions from two threads at once and checks that the results stay
 * within what the writes allow. The threads share the settings store, so exact values are checked
 * only where no competing write can change them.
 */
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include <services/io/settings/CmdWinSettings.hpp>
#include <services/io/settings/display_settings.hpp>
#include <settings/in_orvane/Settings.hpp>

#include "support/vm.hpp"

namespace {

using namespace services::io;

// Two machines on two threads read and write their settings at once.
TEST(CmdWinSettingsThreads, TwoMachinesAtOnce) {
    auto run = [](std::size_t columns) {
        // Each thread activates a machine of its own, which ends when the lambda returns.
        testsupport::ActiveVm vm;
        for (int i = 0; i < 200; ++i) {
            ioSetNumWindowColumns(columns);
            // The other thread may write between these two calls, so just the lower bound is
            // certain, not this thread's own width.
            EXPECT_GE(ioGetNumWindowColumns(), 80u);
            getCmdWinSettings()->getFormat();
        }
    };
    std::thread a(run, 100);
    std::thread b(run, 120);
    a.join();
    b.join();
    // The threads' machines have ended, so the final read needs one here. The last write wins,
    // whichever thread made it.
    testsupport::ActiveVm vm;
    const std::size_t w = ioGetNumWindowColumns();
    EXPECT_TRUE(w == 100 || w == 120);
}

// The tab size's first subscription and its reads race on two threads.
TEST(CmdWinSettingsThreads, TabSizeFirstUseOnTwoThreads) {
    auto root = settings::in_orvane::getSettingsRoot(ovutil::contextmgr::BlessedOvrID);
    // The value is stored before either thread starts, so both must see 6 whichever subscribes
    // first.
    root->getSettingsByFullName("orvane.editor.tab")->set<int>("TabSize", 6, "session");
    double seen[2] = {0, 0};
    auto read = [&](int k) {
        oxArray* out[1] = {nullptr};
        getTabSizeBuiltin(1, out, 0, nullptr);
        // Each thread writes its own element, and both are read after the joins, so the array
        // needs no lock.
        seen[k] = oxGetScalar(out[0]);
        oxDestroyArray(out[0]);
    };
    std::thread a(read, 0);
    std::thread b(read, 1);
    a.join();
    b.join();
    EXPECT_EQ(seen[0], 6.0);
    EXPECT_EQ(seen[1], 6.0);
}

}  // namespace
