// The host's part in system-event processing, and the command
//   profile on | off | clear | report   drives the redraw-profile switches
//   sleep N                              sleeps N seconds while events are processed

#include "host/system_events.hpp"

#include <algorithm>
#include <chrono>
#include <future>
#include <cstdlib>
#include <iostream>
#include <thread>

#include <services/system_events/PpeCondition.hpp>
#include <services/system_events/TaskRunner.hpp>
#include <windows/user32.hpp>
#include <services/system_events/pending_events.hpp>
#include <ut/interrupt.hpp>

#include "host/commands.hpp"
#include "host/feature_command_host.hpp"

namespace {

bool profileCommand(const host::Words& args, host::Output& io) {
    if (args.size() != 1) {
        return false;
    }
    const std::string& what = args[0];
    if (what == "on") {
        return host::runFeatureCommand({"WSPPEProfileEnable", "1"}, io);
    }
    if (what == "off") {
        return host::runFeatureCommand({"WSPPEProfileEnable", "0"}, io);
    }
    if (what == "clear") {
        return host::runFeatureCommand({"WSPPEProfileClear", "1"}, io);
    }
    if (what == "report") {
        std::cout.flush();
        return host::runFeatureCommand({"WSPPEProfileReport", "1"}, io);
    }
    return false;
}

const host::CommandRegistration profileRegistration("profile", profileCommand);

// The console's sleeping condition: its timed wait waits, in short steps
// so that Ctrl-C ends it.
class ConsoleCondition final : public services::system_events::PpeCondition {
  public:
    void notify_all() override {}

  protected:
    bool timed_wait_impl(const Milliseconds& ms, const boost::optional<InputSource>&) override {
        const auto end = std::chrono::steady_clock::now() +
                         std::chrono::duration_cast<std::chrono::steady_clock::duration>(ms);
        for (auto left = end - std::chrono::steady_clock::now();
             left > left.zero() && !utIsInterruptPending();
             left = end - std::chrono::steady_clock::now()) {
            std::this_thread::sleep_for(
                std::min<std::chrono::steady_clock::duration>(left, std::chrono::milliseconds(20)));
        }
        return false;
    }
};

// Between the slices of a sleep, the events pending for the machine.
bool processEventsDuringPause(boost::optional<std::size_t>) {
    // Ctrl-C ends the sleep (the condition takes the interrupt here).
    utInterruptState::ThrowIfInterruptPending();
    host::processPendingEvents();
    return false;
}

bool sleepCommand(const host::Words& args, host::Output&) {
    if (args.size() != 1) {
        return false;
    }
    char* end = nullptr;
    const double seconds = std::strtod(args[0].c_str(), &end);
    if (args[0].empty() || *end != '\0' || !(seconds >= 0) || seconds > 86400) {
        return false;
    }
    static ConsoleCondition condition;
    condition.setRunDuringPauseFunc(&processEventsDuringPause);
    condition.sleep(ConsoleCondition::Milliseconds(seconds * 1000.0), boost::none);
    // A sleep that Ctrl-C cut short ends with the interrupt error.
    utInterruptState::ThrowIfInterruptPending();
    return true;
}

const host::CommandRegistration sleepRegistration("sleep", sleepCommand);

}  // namespace

namespace host {

namespace {

// The host's message thread: it runs the task runner's packets.
std::thread gMessageThread;
DWORD gMessageThreadId = 0;

void startMessageThread() {
    std::promise<DWORD> started;
    std::future<DWORD> id = started.get_future();
    gMessageThread = std::thread([&started] {
        namespace runner = services::system_events::thisthread::friendAccess;
        try {
            runner::startTaskRunner();
        } catch (const std::exception& e) {
            std::cerr << errorLine(e) << std::endl;
            started.set_value(0);
            return;
        }
        started.set_value(GetCurrentThreadId());
        MSG msg;
        while (GetMessageA(&msg, nullptr, 0, 0)) {
        }
        runner::stopTaskRunner();
    });
    gMessageThreadId = id.get();
}

}  // namespace

void stopSystemEvents() {
    if (gMessageThread.joinable()) {
        if (gMessageThreadId != 0) {
            PostThreadMessageA(gMessageThreadId, WM_QUIT, 0, 0);
        }
        gMessageThread.join();
    }
}

void startSystemEvents() {
    startMessageThread();
    sysq::registerTimedWaitFunction(
        [](const std::chrono::milliseconds& wait) { std::this_thread::sleep_for(wait); });
    processPendingEvents();
}

void processPendingEvents() {
    try {
        svWS_ProcessPendingEvents();
    } catch (const std::exception& e) {
        std::cerr << errorLine(e) << std::endl;
    }
}

}  // namespace host
