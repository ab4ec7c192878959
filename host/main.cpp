// The demonstration console host: drives the library as the environment's
// front end would. One command a line from standard input; "%" starts a
// comment, blank lines are ignored, "exit" or end of input ends the session.

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <sstream>
#include <string>

#include <fl/i18n/convert.hpp>
#include <foundation/core/except/Exception.hpp>
#include <foundation/usm/Detail.hpp>
#include <ovm/OVM.hpp>
#include <services/io/diary/diary.hpp>
#include <services/io/console/typeahead.hpp>
#include <services/io/streams/uout.hpp>
#include <services/state/java.hpp>
#include <services/state/modes.hpp>
#include <services/state/prompt.hpp>
#include <services/state/nthreads.hpp>
#include <ut/ut.hpp>

#include "host/array_commands.hpp"
#include "host/commands.hpp"
#include "host/console_sink.hpp"
#include "host/format_commands.hpp"
#include "host/shutdown.hpp"
#include "host/system_events.hpp"
#include "host/text_services.hpp"

namespace host {

std::map<std::string, Command>& commands() {
    static std::map<std::string, Command> table;
    return table;
}

CommandRegistration::CommandRegistration(const char* name, Command command) {
    commands().emplace(name, std::move(command));
}

std::string visible(std::string_view text, bool keepLineEnds) {
    static constexpr char kHex[] = "0123456789abcdef";
    std::string shown;
    shown.reserve(text.size());
    const auto escape = [&shown](unsigned code) {
        shown += "\\x";
        shown += kHex[code >> 4];
        shown += kHex[code & 0xF];
    };
    for (std::size_t i = 0; i < text.size(); ++i) {
        const auto byte = static_cast<unsigned char>(text[i]);
        if (byte == 0) {
            shown += "\\0";
        } else if (byte == '\n' && keepLineEnds) {
            shown += '\n';
        } else if (byte < 0x20 || byte == 0x7F) {
            escape(byte);
        } else if (byte == 0xC2 && i + 1 < text.size() &&
                   static_cast<unsigned char>(text[i + 1]) >= 0x80 &&
                   static_cast<unsigned char>(text[i + 1]) <= 0x9F) {
            escape(static_cast<unsigned char>(text[++i]));  // U+0080 to U+009F in UTF-8
        } else {
            shown += text[i];
        }
    }
    return shown;
}

namespace {
const foundation::core::except::IMsgIDException* userError(const std::exception& e) {
    return dynamic_cast<const foundation::core::except::IMsgIDException*>(&e);
}
}  // namespace

std::string errorText(const std::exception& e) {
    if (const auto* user = userError(e)) {
        return visible(user->get_error_id()) + ": " + visible(user->convert_str(), true);
    }
    return visible(e.what(), true);
}

std::string errorLine(const std::exception& e) {
    return (userError(e) ? "" : "error: ") + errorText(e);
}

}  // namespace host

namespace {

// Why standard output could not be written; empty while it could.
std::string gOutputFailure;

// Hands what a command wrote to the command window's streams. Standard
// output is flushed through: a write that failed is noted, with its reason.
void deliver(std::ostringstream& text, bool isError) {
    const std::string s = text.str();
    text.str({});
    if (s.empty()) {
        return;
    }
    const std::u16string u = fl::i18n::to_ustring(s);
    if (isError) {
        services::io::uerr err;
        err << u;
        err.flush();
    } else {
        errno = 0;
        host::deliverPaged(u);
        if ((std::fflush(stdout) != 0 || std::ferror(stdout)) && gOutputFailure.empty()) {
            gOutputFailure = errno != 0 ? std::strerror(errno) : "write error";
        }
    }
}

// Says once, on standard error, that standard output could not be written.
bool outputFailed(host::Output& io, std::ostringstream& err) {
    if (gOutputFailure.empty()) {
        return false;
    }
    io.err << "error: cannot write to standard output: " << gOutputFailure << std::endl;
    deliver(err, true);
    return true;
}

// The session facts a front end sets before the first machine exists.
void setSessionFacts() {
    // The installation root is left to the library: the folder above the
    // one holding it, which is this host's installation too. Overriding it
    // (svSetOVRoot) is a test aid that announces itself on the console.
    svSetOVMode(3);  // standalone
    svSetQuillhostMode(false);
    svSetEngineEvalMode(false);
    svSetRunningAutomationServer(false);
    svSetDOVWorkerMode(false);
    // No Java here.
    svJavaSetSupport(JOI_None);
    svSetJavaEnabled(false);
}

// One line of input. On a terminal the keys come through the library's
// character input: typed-ahead keys first, then the console.
bool readLine(bool interactive, std::string& line) {
    if (!interactive) {
        return static_cast<bool>(std::getline(std::cin, line));
    }
    line.clear();
    for (;;) {
        const int c = ioGetChar(0, false, false);
        if (c == EOF) {
            return !line.empty();
        }
        if (c == '\n') {
            return true;
        }
        line.push_back(static_cast<char>(c));
    }
}

host::Words split(const std::string& line) {
    host::Words words;
    std::istringstream in(line);
    for (std::string w; in >> w;) {
        words.push_back(w);
    }
    return words;
}

}  // namespace

int main(int argc, char** argv) {
    setSessionFacts();
    // This thread runs the language: it owns the virtual machine's context.
    auto vm = foundation::usm::VmContext::create();
    foundation::usm::ScopedContext active(vm);
    utSetSignalThread();
    // The computational thread count is applied on the interpreter thread.
    services::threading::computationalThreadsInit(true);

    host::installConsoleSinks();
    if (!host::setWindowWidth(argc, argv, std::cerr)) {
        utClearSignalThread();
        return 2;
    }
    host::installTextServices();
    host::startSystemEvents();

    const bool interactive = isatty(STDIN_FILENO);
    std::ostringstream out, err;
    host::Output io{out, err};
    std::string line;
    int status = 0;
    for (;;) {
        if (interactive) {
            io.out << services::PromptHolder::getString() << ' ';
            deliver(out, false);
        }
        // Events go on being processed while the host waits for input.
        host::processPendingEvents();
        // Output that cannot be written ends the session as the end of input does.
        const bool writeFailed = outputFailed(io, err);
        if (writeFailed || !readLine(interactive, line)) {
            // The exit goes on whatever participants say.
            host::runShutdownProtocol(io, true);
            deliver(out, false);
            deliver(err, true);
            status = writeFailed || outputFailed(io, err) ? 1 : 0;
            break;
        }
        // The typed line belongs to the session too (what the host shows
        // reaches the diary through the command window's streams).
        nmDiaryPutUstr(fl::i18n::to_ustring(line) + u"\n");
        if (auto pos = line.find('%'); pos != std::string::npos) {
            line.erase(pos);
        }
        host::Words words = split(line);
        if (words.empty()) {
            continue;
        }
        const std::string name = words.front();
        words.erase(words.begin());
        if (name == "exit" && !words.empty()) {
            io.err << "error: cannot understand '" << host::visible(line) << "'" << std::endl;
            deliver(err, true);
            continue;
        }
        if (name == "exit") {
            const bool exiting = host::runShutdownProtocol(io, false);
            deliver(out, false);
            deliver(err, true);
            if (exiting) {
                status = outputFailed(io, err) ? 1 : 0;
                break;
            }
            continue;
        }
        auto it = host::commands().find(name);
        try {
            if (it == host::commands().end()) {
                // Not a command: an array line, or an unknown word.
                if (!host::arrayLine(line, io)) {
                    io.err << "error: unknown command '" << host::visible(name) << "'" << std::endl;
                }
            } else if (!it->second(words, io)) {
                io.err << "error: cannot understand '" << host::visible(line) << "'" << std::endl;
            }
        } catch (const std::exception& e) {
            io.err << host::errorLine(e) << std::endl;
        }
        // Requests other threads queued for this machine run between commands.
        ovm::processPendingRequests();
        deliver(out, false);
        deliver(err, true);
    }
    host::stopSystemEvents();
    utClearSignalThread();
    return status;
}
