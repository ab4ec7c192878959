#pragma once

#include <string>

#include <platform/api.hpp>

// The operating system: the kernel's name and release, as uname reports
// them ("Linux 6.1.0-18-amd64").
KQ_PLATFORM_API std::string utGetOSCompat();

// The window system the process can show windows on, read from the
// environment at each call: "Wayland" (WAYLAND_DISPLAY set) or "X11" (DISPLAY
// set), followed by the display in parentheses; the empty text when there is
// none.
KQ_PLATFORM_API std::string utGetWinSys();
