/*
 * Describes the operating system and the window system as short texts, from uname and the
 * environment.
 */
#include <ut/system.hpp>

#include <sys/utsname.h>

#include <cstdlib>

std::string utGetOSCompat() {
    struct utsname names {};
    if (uname(&names) != 0) {
        return "unknown";
    }
    return std::string(names.sysname) + " " + names.release;
}

std::string utGetWinSys() {
    const char* wayland = std::getenv("WAYLAND_DISPLAY");
    // A variable set to nothing counts as unset. Wayland is tested first, so it wins when both
    // variables are set.
    if (wayland != nullptr && *wayland != '\0') {
        return std::string("Wayland (") + wayland + ")";
    }
    const char* display = std::getenv("DISPLAY");
    if (display != nullptr && *display != '\0') {
        return std::string("X11 (") + display + ")";
    }
    return {};
}
