// The host's part in system-event processing, and the command
//   profile on | off | clear | report   drives the redraw-profile switches

#include "host/system_events.hpp"

#include <chrono>
#include <iostream>
#include <thread>

#include <services/system_events/pending_events.hpp>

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

}  // namespace

namespace host {

void startSystemEvents() {
    sysq::registerTimedWaitFunction(
        [](const std::chrono::milliseconds& wait) { std::this_thread::sleep_for(wait); });
    processPendingEvents();
}

void processPendingEvents() {
    try {
        svWS_ProcessPendingEvents();
    } catch (const std::exception& e) {
        std::cerr << "error: " << e.what() << std::endl;
    }
}

}  // namespace host
