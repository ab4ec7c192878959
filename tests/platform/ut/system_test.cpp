// The operating-system and window-system texts and the message context.

#include <gtest/gtest.h>

#include <sys/utsname.h>

#include <ut/message_context.hpp>
#include <ut/system.hpp>

#include "support/vm.hpp"

using testsupport::ScopedEnv;

TEST(UtSystem, OSCompatIsKernelNameAndRelease) {
    struct utsname names {};
    ASSERT_EQ(uname(&names), 0);
    // One space joins the two fields, so a sysname of "Linux" and a release of "6.1.0" must give
    // "Linux 6.1.0".
    EXPECT_EQ(utGetOSCompat(), std::string(names.sysname) + " " + names.release);
}

TEST(UtSystem, WindowSystemFollowsTheEnvironment) {
    {
        // Each block fixes both variables, so the session that runs the tests cannot sway the
        // result.
        ScopedEnv wayland("WAYLAND_DISPLAY", nullptr);
        ScopedEnv display("DISPLAY", nullptr);
        EXPECT_EQ(utGetWinSys(), "");
    }
    {
        // An empty WAYLAND_DISPLAY counts as absent, and DISPLAY decides.
        ScopedEnv wayland("WAYLAND_DISPLAY", "");
        ScopedEnv display("DISPLAY", ":1");
        EXPECT_EQ(utGetWinSys(), "X11 (:1)");
    }
    {
        // With both set, Wayland wins.
        ScopedEnv wayland("WAYLAND_DISPLAY", "wayland-0");
        ScopedEnv display("DISPLAY", ":1");
        EXPECT_EQ(utGetWinSys(), "Wayland (wayland-0)");
    }
}

TEST(UtMessageContext, AbsentUntilCreated) {
    // Needs a process in which nothing has made the context yet.
    EXPECT_EQ(utGetMessageContext(), nullptr);
    ut_change_language(nullptr, "ja");  // nothing to change
    utMessageContext* context = utInitMessageContext();
    ASSERT_NE(context, nullptr);
    EXPECT_EQ(utInitMessageContext(), context);
    EXPECT_EQ(utGetMessageContext(), context);
    EXPECT_EQ(utGetMessageLanguage(context), "en");
    ut_change_language(context, "ja");
    // A null language leaves "ja" in place.
    ut_change_language(context, nullptr);
    EXPECT_EQ(utGetMessageLanguage(context), "ja");
}
