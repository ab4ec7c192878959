// The text services of the console: its hooks and window size, paging of
// long output, and the commands
//   more on | more off | more N    the paging builtin
//   wrap TEXT                      TEXT printed as a framed, wrapped warning

#include <sys/ioctl.h>
#include <unistd.h>

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <string>

#include <capabilities/Capability.hpp>
#include <fl/i18n/convert.hpp>
#include <ovutil/capabilities_api/management.hpp>
#include <ox/matrix.hpp>
#include <services/io/text/host_hooks.hpp>
#include <services/io/text/paging.hpp>
#include <services/io/settings/display_settings.hpp>
#include <services/io/streams/uout.hpp>
#include <services/io/text/wrapped_printing.hpp>

#include "host/commands.hpp"
#include "host/text_services.hpp"

namespace {

void beep() {
    std::fputc('\a', stderr);
    std::fflush(stderr);
}

// A name that exists from the current folder, answered with its full path
// (cut to the buffer the library gives).
bool findFirstFile(const char* name, bool, char* result) {
    char resolved[PATH_MAX];
    if (name == nullptr || realpath(name, resolved) == nullptr) {
        result[0] = '\0';
        return false;
    }
    std::snprintf(result, kSvFindFirstFileBufferSize, "%s", resolved);
    return true;
}

// The page's key, read as one line; end of input quits.
char readPagerKey() {
    services::io::uout prompt;
    prompt << u"--more--";
    prompt.flush();
    std::string line;
    const bool read = static_cast<bool>(std::getline(std::cin, line));
    if (!isatty(STDIN_FILENO)) {
        // Nothing echoed the key's line end.
        services::io::uout end;
        end << u"\n";
    }
    if (!read) {
        return 'Q';
    }
    host::dropCarriageReturn(line);
    if (line == "a") {
        return 'a';
    }
    if (line == "q" || line == "Q") {
        return 'Q';
    }
    return ' ';
}

void writeUnits(const std::u16string& text, std::size_t from, std::size_t to) {
    services::io::uout out;
    out.write(text.data() + from, static_cast<std::streamsize>(to - from));
    out.flush();
}

bool moreCommand(const host::Words& args, host::Output& io) {
    if (args.size() != 1) {
        return false;
    }
    matrix::array_ptr input;
    const std::string& word = args[0];
    char* end = nullptr;
    const double number = std::strtod(word.c_str(), &end);
    if (!word.empty() && *end == '\0') {
        input.reset(oxCreateDoubleScalar(number));
    } else {
        input.reset(oxCreateString(word.c_str()));
    }
    oxArray* inputs[1] = {input.get()};
    oxArray* outputs[1] = {nullptr};
    try {
        ioFullMoreFcn(1, outputs, 1, inputs);
    } catch (...) {
        // The old count is answered before the input is checked.
        matrix::array_ptr dropped(outputs[0]);
        throw;
    }
    matrix::array_ptr before(outputs[0]);
    io.out << "page length was " << oxGetScalar(before.get()) << "; paging is "
           << (services::io::isMoreOn() ? "on" : "off") << ", " << services::io::getTotalMoreCount()
           << " lines a page\n";
    return true;
}

// The text is the rest of the line as typed: its blanks and tabs are the
// wrapper's to lay out; other control characters are shown as escapes.
bool wrapCommand(const host::Words& args, host::Output& io) {
    if (args.empty()) {
        return false;
    }
    ioPrintWrapped(fl::i18n::to_ustring(host::visible(io.rest, false, true)), ioPrintWrappedBraces,
                   -1);
    return true;
}

const host::CommandRegistration moreRegistration("more", moreCommand);
const host::CommandRegistration wrapRegistration("wrap", wrapCommand);

}  // namespace

namespace host {

void installTextServices() {
    _svIoCallbacks hooks{};
    hooks.sysBeep = &beep;
    hooks.findFirstFileName = &findFirstFile;
    svSetIoCallbacks(&hooks);

    winsize size{};
    if (isatty(STDOUT_FILENO) && ioctl(STDOUT_FILENO, TIOCGWINSZ, &size) == 0) {
        ioSetNumWindowRows(size.ws_row);
    }

    // A console reads typed commands: it may page.
    capabilities::CapabilityList client;
    client |= capabilities::Capability::InteractiveCommandLine;
    client |= capabilities::Capability::LocalClient;
    ovutil::capabilities_api::management::fetchAndStoreClientCapabilities(client);
}

PagedOutput::PagedOutput() : fPaging(services::io::isMoreOn()) {
    if (fPaging) {
        services::io::resetMoreCount();
        fAllowed = services::io::getTotalMoreCount();
    }
}

PagedOutput::~PagedOutput() {
    if (fPaging) {
        services::io::resetMoreCount();
    }
}

bool PagedOutput::write(const std::u16string& text) {
    using namespace services::io;
    if (fQuit) {
        return false;
    }
    if (!fPaging) {
        writeUnits(text, 0, text.size());
        return true;
    }
    std::size_t from = 0;
    while (from < text.size()) {
        // A page is full: the key decides before the next line starts.
        if (fAtLineStart && getMoreCount() >= fAllowed) {
            switch (readPagerKey()) {
                case 'a':
                    fAllowed = getMoreCount() + 1;
                    break;
                case 'Q':
                    setQPending(true);
                    break;
                default:
                    fAllowed = getMoreCount() + getTotalMoreCount();
                    break;
            }
            if (getQPending()) {
                setStopPrintingFlag(true);
                fQuit = true;
                return false;
            }
        }
        const std::size_t newline = text.find(u'\n', from);
        fAtLineStart = newline != std::u16string::npos;
        const std::size_t lineEnd = fAtLineStart ? newline + 1 : text.size();
        writeUnits(text, from, lineEnd);
        from = lineEnd;
        if (fAtLineStart) {
            incrementMoreCount();
        }
    }
    return true;
}

void deliverPaged(const std::u16string& text) {
    PagedOutput().write(text);
}

}  // namespace host
