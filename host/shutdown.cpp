// The host's end of the shutdown protocol (see host/shutdown.hpp).

#include "host/shutdown.hpp"

#include <exception>
#include <functional>
#include <ostream>
#include <vector>

#include <foundation/usm/Detail.hpp>
#include <services/state/ShutdownRegistryImpl.hpp>

namespace host {

namespace {

// The registries to walk: the machine's (when one is current), then the
// process's.
std::vector<bool> registries() {
    if (foundation::usm::Detail<foundation::usm::scope::Ovm>::isRequiredContextActive()) {
        return {true, false};
    }
    return {false};
}

const char* registryName(bool perVM) {
    return perVM ? "machine" : "process";
}

// Runs one asking step over the registries; false when any refused or
// failed. With stopEarly the first refusal ends the step.
bool ask(Output& io, const char* step, const std::function<bool(bool)>& run, bool stopEarly) {
    bool ok = true;
    for (const bool perVM : registries()) {
        try {
            if (!run(perVM)) {
                io.err << "shutdown: " << step << ": refused in the " << registryName(perVM)
                       << " registry" << std::endl;
                ok = false;
            }
        } catch (const std::exception& e) {
            io.err << "shutdown: " << step << ": error in the " << registryName(perVM)
                   << " registry: " << errorText(e) << std::endl;
            ok = false;
        }
        if (!ok && stopEarly) {
            break;
        }
    }
    return ok;
}

void perform(Output& io, const char* step, const std::function<void(bool)>& run) {
    for (const bool perVM : registries()) {
        try {
            run(perVM);
        } catch (const std::exception& e) {
            io.err << "shutdown: " << step << ": error in the " << registryName(perVM)
                   << " registry: " << errorText(e) << std::endl;
        }
    }
}

bool cancel(Output& io) {
    // Those told that the session ends learn that it goes on.
    ask(
        io, "exit state", [](bool perVM) { return ShutdownRegistry::ExitState(false, perVM); },
        false);
    io.err << "shutdown: exit cancelled" << std::endl;
    return false;
}

}  // namespace

bool runShutdownProtocol(Output& io, bool force) {
    if (!ask(
            io, "is it OK to exit", [](bool perVM) { return ShutdownRegistry::IsOkToExit(perVM); },
            !force) &&
        !force) {
        io.err << "shutdown: exit cancelled" << std::endl;
        return false;
    }
    if (!ask(
            io, "exit state", [](bool perVM) { return ShutdownRegistry::ExitState(true, perVM); },
            false) &&
        !force) {
        return cancel(io);
    }
    if (!ask(
            io, "close all windows",
            [force](bool perVM) { return ShutdownRegistry::CloseAllAppWindows(force, perVM); },
            !force) &&
        !force) {
        return cancel(io);
    }
    perform(io, "pre-terminate", [](bool perVM) { ShutdownRegistry::PreTerminateApps(perVM); });
    perform(io, "terminate", [](bool perVM) { ShutdownRegistry::TerminateApps(perVM); });
    return true;
}

}  // namespace host
