// The demonstration console host: drives the library as the environment's
// front end would. One command a line from standard input; "%" starts a
// comment, blank lines are ignored, "exit" or end of input ends the session.

#include <unistd.h>

#include <iostream>
#include <sstream>
#include <string>

#include <fl/i18n/convert.hpp>
#include <foundation/usm/Detail.hpp>
#include <ovm/OVM.hpp>
#include <services/io/uout.hpp>
#include <services/state/java.hpp>
#include <services/state/modes.hpp>
#include <services/state/prompt.hpp>
#include <services/state/threading.hpp>
#include <ut/ut.hpp>

#include "host/commands.hpp"
#include "host/console_sink.hpp"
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

}  // namespace host

namespace {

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

host::Words split(const std::string& line) {
    host::Words words;
    std::istringstream in(line);
    for (std::string w; in >> w;) {
        words.push_back(w);
    }
    return words;
}

}  // namespace

int main() {
    setSessionFacts();
    // This thread runs the language: it owns the virtual machine's context.
    auto vm = foundation::usm::VmContext::create();
    foundation::usm::ScopedContext active(vm);
    utSetSignalThread();
    // The computational thread count is applied on the interpreter thread.
    services::threading::computationalThreadsInit(true);

    host::installConsoleSinks();
    host::installTextServices();
    host::startSystemEvents();

    const bool interactive = isatty(STDIN_FILENO);
    std::ostringstream out, err;
    host::Output io{out, err};
    std::string line;
    for (;;) {
        if (interactive) {
            io.out << services::PromptHolder::getString() << ' ';
            deliver(out, false);
        }
        // Events go on being processed while the host waits for input.
        host::processPendingEvents();
        if (!std::getline(std::cin, line)) {
            // The input has ended: the exit goes on whatever participants say.
            host::runShutdownProtocol(io, true);
            deliver(out, false);
            deliver(err, true);
            break;
        }
        if (auto pos = line.find('%'); pos != std::string::npos) {
            line.erase(pos);
        }
        host::Words words = split(line);
        if (words.empty()) {
            continue;
        }
        const std::string name = words.front();
        words.erase(words.begin());
        if (name == "exit") {
            const bool exiting = host::runShutdownProtocol(io, false);
            deliver(out, false);
            deliver(err, true);
            if (exiting) {
                break;
            }
            continue;
        }
        auto it = host::commands().find(name);
        if (it == host::commands().end()) {
            io.err << "error: unknown command '" << name << "'" << std::endl;
            deliver(err, true);
            continue;
        }
        try {
            if (!it->second(words, io)) {
                io.err << "error: cannot understand '" << line << "'" << std::endl;
            }
        } catch (const std::exception& e) {
            io.err << "error: " << e.what() << std::endl;
        }
        // Requests other threads queued for this machine run between commands.
        ovm::processPendingRequests();
        deliver(out, false);
        deliver(err, true);
    }
    host::stopSystemEvents();
    utClearSignalThread();
    return 0;
}
