// format: restores the default numeric format and line spacing (short,
// loose); format NAME sets one of the thirteen formats (any letter case), or
// the line spacing with "compact" or "loose". A name that names no format
// prints the library's error. "format show" prints the format and spacing in
// force ("format: long, compact"); "format user NAME" makes NAME the user's
// own choice: kept at the settings' user level (so later sessions start with
// it) and in force now.
//
// The window width comes from --width N, else from the terminal's width when
// standard output is a terminal, else 80.

#include <sys/ioctl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ostream>
#include <stdexcept>
#include <string>

#include <fl/i18n/convert.hpp>
#include <ovutil/contextmgr/ContextRegistry.hpp>
#include <services/io/display/numeric_display.hpp>
#include <services/io/settings/display_settings.hpp>
#include <settings/in_orvane/Settings.hpp>

#include "host/commands.hpp"
#include "host/format_commands.hpp"

namespace {

bool isSpacing(const std::string& word) {
    return word == "compact" || word == "loose";
}

// The format a typed name names; the library's user error for any other
// name (its identifier and text reach the user).
services::io::PrintFormat formatNamed(const std::string& word) {
    return services::io::display::ioGetNumericDisplayFormat(fl::i18n::to_ustring(word));
}

// Stores the choice at the user level and drops the session's value of that
// key, so the choice is in force now.
void setUserChoice(const std::string& word) {
    const auto root =
        settings::in_orvane::getSettingsRoot(ovutil::contextmgr::ContextRegistry::getOvrID());
    const auto node = root ? root->getSettingsByFullName("orvane.commandwindow") : nullptr;
    if (!node) {
        throw std::runtime_error("no settings store");
    }
    const char* key = isSpacing(word) ? "DisplayLineSpacing" : "NumericFormat";
    const std::u16string value = isSpacing(word)
                                     ? fl::i18n::to_ustring(word)
                                     : services::io::getPrintFormatName(formatNamed(word));
    node->set<std::u16string>(key, value, "user");
    node->unset(key, "session");
}

bool formatCommand(const host::Words& args, host::Output& io) {
    if (args.size() == 1 && args[0] == "show") {
        io.out << "format: " << fl::i18n::to_string(services::io::getPrintFormatName(GetPrtfmt()))
               << ", "
               << (GetFormatSpacing() == services::io::FormatSpacingCompact ? "compact" : "loose")
               << '\n';
        return true;
    }
    if (args.size() == 2 && args[0] == "user") {
        setUserChoice(args[1]);
        return true;
    }
    if (args.size() > 1) {
        return false;
    }
    if (args.empty()) {
        SetPrtfmt(services::io::PrintFormatShort);
        SetFormatSpacing(services::io::FormatSpacingLoose);
        return true;
    }
    if (isSpacing(args[0])) {
        SetFormatSpacing(args[0] == "compact" ? services::io::FormatSpacingCompact
                                              : services::io::FormatSpacingLoose);
        return true;
    }
    SetPrtfmt(formatNamed(args[0]));
    return true;
}

const host::CommandRegistration formatRegistration("format", formatCommand);

// A positive decimal count; false for anything else.
bool parseWidth(const char* text, std::size_t& width) {
    if (text == nullptr || *text < '0' || *text > '9') {
        return false;
    }
    errno = 0;
    char* end = nullptr;
    const unsigned long long value = std::strtoull(text, &end, 10);
    if (errno != 0 || *end != '\0' || value == 0) {
        return false;
    }
    width = static_cast<std::size_t>(value);
    return true;
}

}  // namespace

namespace host {

bool setWindowWidth(int argc, char** argv, std::ostream& err) {
    std::size_t width = 80;
    bool given = false;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--width") == 0 && i + 1 < argc &&
            parseWidth(argv[i + 1], width)) {
            given = true;
            ++i;
            continue;
        }
        err << "usage: kqhost [--width N]   (N a positive number of columns)" << std::endl;
        return false;
    }
    if (!given && isatty(STDOUT_FILENO)) {
        winsize size{};
        if (ioctl(STDOUT_FILENO, TIOCGWINSZ, &size) == 0 && size.ws_col > 0) {
            width = size.ws_col;
        }
    }
    ioSetNumWindowColumns(width);
    return true;
}

}  // namespace host
