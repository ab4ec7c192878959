/*
 * Keeps the program's running modes as separate process-wide atomics, plus a tasks flag stored per
 * machine. The process-wide values can be read and set from any thread without a lock, but two of
 * them read in turn do not form one consistent snapshot. The tasks flag goes through the scoped
 * store instead, so its value belongs to the current machine. The builtin at the end hands the
 * Quillhost flag to the user as a logical.
 */
#include <services/state/modes.hpp>

#include <atomic>
#include <cstdint>

#include <ox/matrix.hpp>

#include "services/common/per_machine.hpp"
#include "services/state/feature_table.hpp"

namespace {

// Constant-initialized, so they hold their start values before any static
// constructor of another library can ask.
std::atomic<std::int32_t> gProgramMode{3};
std::atomic<bool> gQuillhostMode{false};
std::atomic<bool> gEngineEvalMode{false};
std::atomic<bool> gAutomationServer{false};
std::atomic<bool> gDOVWorkerMode{false};
std::atomic<bool> gDOVToolboxMode{false};

constexpr int kCommercialMode = 1;
constexpr int kStudentMode = 2;
// Also the start value of the program mode, so the process counts as standalone until svSetOVMode
// says otherwise.
constexpr int kStandaloneMode = 3;

// The key of the per-machine tasks-mode flag in the scoped store.
struct SupportsTasks {
    bool on = false;
};

SupportsTasks& currentTasksFlag() {
    return services::common::perMachine<SupportsTasks>();
}

}  // namespace

int svGetOVMode() {
    return gProgramMode.load();
}
// The value is not checked; with anything other than 1, 2 or 3 all three mode predicates answer
// false.
void svSetOVMode(int mode) {
    gProgramMode.exchange(mode);
}
bool svIsCommercialMode() {
    return svGetOVMode() == kCommercialMode;
}
bool svIsStudentMode() {
    return svGetOVMode() == kStudentMode;
}
bool svIsStandaloneMode() {
    return svGetOVMode() == kStandaloneMode;
}

bool svIsQuillhostMode() {
    return gQuillhostMode.load();
}
void svSetQuillhostMode(bool on) {
    gQuillhostMode.exchange(on);
}

bool svIsEngineEvalMode() {
    return gEngineEvalMode.load();
}
bool svSetEngineEvalMode(bool on) {
    // One step: callers restore the value replaced when they are done.
    return gEngineEvalMode.exchange(on);
}

bool svIsRunningAutomationServer() {
    return gAutomationServer.load();
}
void svSetRunningAutomationServer(bool on) {
    gAutomationServer.exchange(on);
}

bool svIsDOVWorkerMode() {
    return gDOVWorkerMode.load();
}
// Sets both flags, so it overrides an earlier svSetDOVToolboxMode. To have the two differ, set the
// toolbox flag afterwards. The two exchanges are separate steps, and a reader in between can see
// only the first.
void svSetDOVWorkerMode(bool on) {
    gDOVWorkerMode.exchange(on);
    gDOVToolboxMode.exchange(on);
}
bool svDOVToolboxModeIsEnabled() {
    return gDOVToolboxMode.load();
}
void svSetDOVToolboxMode(bool on) {
    gDOVToolboxMode.exchange(on);
}

bool svIsTasksMode() {
    // Tested first because the flag lives in the machine's storage; without a machine the answer
    // is simply false.
    if (!services::common::hasMachine()) {
        return false;
    }
    return currentTasksFlag().on;
}

void svSetTasksMode(bool on) {
    currentTasksFlag().on = on;
}

void svIsQuillhostFcn(int nlhs, oxArray** plhs, int nrhs, oxArray** /*prhs*/) {
    services::state::detail::checkBuiltinArgs(nlhs, 1, nrhs, 0, 0);
    matrix::array_ptr result =
        matrix::detail::do_create_uninitnumeric({1, 1}, oxLOGICAL_CLASS, oxREAL);
    *oxGetLogicals(result.get()) = svIsQuillhostMode();
    // The array was created uninitialized, so its one element has to be written before it is
    // handed over here.
    plhs[0] = matrix::to_orvane(std::move(result));
}
