// The demonstration console host: drives the library as the environment's
// front end would. One command a line from standard input; "%" starts a
// comment, blank lines are ignored, "exit" or end of input ends the session.

#include <pthread.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <set>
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
#include <ut/interrupt.hpp>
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

std::string visible(std::string_view text, bool keepLineEnds, bool keepTabs) {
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
        } else if ((byte == '\n' && keepLineEnds) || (byte == '\t' && keepTabs)) {
            shown += text[i];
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

void dropCarriageReturn(std::string& line) {
    if (!line.empty() && line.back() == '\r') {
        line.pop_back();
    }
}

namespace {
std::string identifiedText(std::string_view id, std::string_view message) {
    return visible(id) + ": " + visible(message, true);
}

const foundation::core::except::IMsgIDException* userError(const std::exception& e) {
    return dynamic_cast<const foundation::core::except::IMsgIDException*>(&e);
}
}  // namespace

std::string errorText(const std::exception& e) {
    if (const auto* user = userError(e)) {
        return identifiedText(user->get_error_id(), user->convert_str());
    }
    return visible(e.what(), true);
}

std::string errorLine(const std::exception& e) {
    return (userError(e) ? "" : "error: ") + errorText(e);
}

void printIdentifiedError(std::ostream& err, std::string_view id, std::string_view message) {
    err << identifiedText(id, message) << std::endl;
}

}  // namespace host

namespace {

// Why standard output could not be written; empty while it could.
std::string gOutputFailure;

// Notes why standard output could not be written, if so: a write of the
// console sink that failed (whoever wrote through it: the host, the
// library's displays and warnings), or a flush of the stream that fails now.
void checkOutput() {
    if (!gOutputFailure.empty()) {
        return;
    }
    host::flushConsoleOutput();
    errno = 0;
    const bool flushed = std::fflush(stdout) == 0 && !std::ferror(stdout);
    int error = host::consoleOutputError();
    if (error == 0 && !flushed) {
        error = errno != 0 ? errno : EIO;
    }
    if (error != 0) {
        gOutputFailure = std::strerror(error);
    }
}

// Hands what a command wrote to the command window's streams.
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
        host::deliverPaged(u);
    }
}

// Says once, on standard error, that standard output could not be written.
bool outputFailed(host::Output& io, std::ostringstream& err) {
    checkOutput();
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

// The interpreter's thread, and whether it waits for a line.
pthread_t gMainThread;
volatile std::sig_atomic_t gIdle = 0;

// Ctrl-C requests an interrupt: the command running (or the call it blocks
// in) ends with the interrupt error, and the session goes on. A second one
// while the host waits for a line, with the first not yet taken, ends it.
void onInterrupt(int) {
    const int saved = errno;
    if (!pthread_equal(pthread_self(), gMainThread)) {
        // Only the interpreter's blocking calls are to be cut short.
        pthread_kill(gMainThread, SIGINT);
    } else if (gIdle && utIsInterruptPending()) {
        std::signal(SIGINT, SIG_DFL);
        std::raise(SIGINT);
    } else {
        utSetInterruptPending(true);
    }
    errno = saved;
}

void installInterruptHandler() {
    gMainThread = pthread_self();
    (void)utGetInterruptState();  // made now, not first in the handler
    struct sigaction action {};
    action.sa_handler = &onInterrupt;
    sigemptyset(&action.sa_mask);
    action.sa_flags = 0;  // no restart: a blocking open or read ends with EINTR
    sigaction(SIGINT, &action, nullptr);
}

// Whether a read of standard input ended because a signal came (it is then
// read on).
bool readInterrupted() {
    if (!std::ferror(stdin) || errno != EINTR) {
        return false;
    }
    std::clearerr(stdin);
    std::cin.clear();
    return true;
}

// One line of input, without its line end (LF or CR LF). On a terminal the
// keys come through the library's character input: typed-ahead keys first,
// then the console.
bool readLine(bool interactive, std::string& line) {
    gIdle = 1;
    line.clear();
    bool read = false;
    if (!interactive) {
        for (std::string part;;) {
            errno = 0;
            const bool got = static_cast<bool>(std::getline(std::cin, part));
            line += part;
            if (readInterrupted()) {
                continue;
            }
            read = got;
            break;
        }
    } else {
        for (;;) {
            errno = 0;
            const int c = ioGetChar(0, false, false);
            if (c == EOF && readInterrupted()) {
                continue;
            }
            if (c == EOF || c == '\n') {
                read = c == '\n' || !line.empty();
                break;
            }
            line.push_back(static_cast<char>(c));
        }
    }
    gIdle = 0;
    // An interrupt while waiting is for the wait only.
    utSetInterruptPending(false);
    host::dropCarriageReturn(line);
    return read;
}

// The commands the host knows, for a line it does not.
std::string knownCommands() {
    std::set<std::string> names{"exit"};
    for (const auto& entry : host::commands()) {
        names.insert(entry.first);
    }
    std::string known = "commands:";
    for (const std::string& name : names) {
        known += " " + name + ",";
    }
    return known + " NAME = EXPR, NAME, EXPR";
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
    host::bufferConsoleOutput();
    setSessionFacts();
    // This thread runs the language: it owns the virtual machine's context.
    auto vm = foundation::usm::VmContext::create();
    foundation::usm::ScopedContext active(vm);
    utSetSignalThread();
    // The computational thread count is applied on the interpreter thread.
    services::threading::computationalThreadsInit(true);

    installInterruptHandler();
    host::installConsoleSinks();
    if (!host::setWindowWidth(argc, argv, std::cerr)) {
        utClearSignalThread();
        return 2;
    }
    host::installTextServices();
    host::startSystemEvents();

    const bool interactive = isatty(STDIN_FILENO);
    std::ostringstream out, err;
    host::Output io{out, err, {}};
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
        // The text after the name as typed, for commands that take it whole.
        io.rest = line.substr(line.find(name) + name.size());
        io.rest.erase(0, io.rest.find_first_not_of(" \t"));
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
                    io.err << "error: unknown command '" << host::visible(name) << "'\n"
                           << knownCommands() << std::endl;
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
    // Errors that could not be shown leave no message, only the status.
    if (host::consoleErrorOutputError() != 0 || std::fflush(stderr) != 0 || std::ferror(stderr)) {
        status = 1;
    }
    return status;
}
