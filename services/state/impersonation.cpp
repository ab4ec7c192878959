// The runtime hook, the graphics and profiler status, and the impersonation
// state of each virtual machine.

#include <services/state/impersonation.hpp>

#include <atomic>
#include <exception>

#include "services/common/per_machine.hpp"

using ovutil::cmddistributor::Impersonable;

// Process-wide values sit in atomics, so their getters and setters take no lock, while
// impersonation works on a shared state looked up for the current machine. svSetImpersonator
// installs that state, and svRunWithImpersonation runs a callable under an ImpersonationGuard.
// RevertImpersonationGuard does the opposite, suspending an active impersonation for its scope.
// Each guard holds its own reference to the state it started with, so it ends on that same state
// even if another is installed meanwhile.
svOVRuntime::~svOVRuntime() = default;
int svOVRuntime::GetCodeBlockStatus() {
    return 0;
}
int svOVRuntime::GetInputRequester() {
    return 0;
}
int svOVRuntime::GetActiveStreamID() {
    return 0;
}

namespace {

svOVRuntime gDefaultRuntime;
// Never null: it starts at the default and the setter ignores null, so the getters call through it
// unchecked.
std::atomic<svOVRuntime*> gRuntime{&gDefaultRuntime};

constexpr int kVZStatusBits = 7;
constexpr int kVZAlwaysSet = 64;
std::atomic<int> gVZStatus{0};
std::atomic<bool> gProfiler{false};

using StatePtr = std::shared_ptr<services::state::ImpersonationState>;
// The current machine's state; empty without a machine or without one made.
StatePtr currentState() {
    const StatePtr* state = services::common::findPerMachine<StatePtr>();
    return state ? *state : StatePtr{};
}

// Runs the end step of a guard: an exception leaves unless the scope is
// already being left by one.
template <class Step>
void endStep(int uncaughtAtStart, Step step) {
    try {
        step();
    } catch (...) {
        // The step's own exception is already caught here, so a higher count means the scope is
        // being unwound. A guard built with one exception in flight starts at 1 and still rethrows
        // while the count is 1.
        if (std::uncaught_exceptions() > uncaughtAtStart) {
            return;  // the exception in flight is the one to report
        }
        throw;
    }
}

}  // namespace

void svSetRuntimeInstance(svOVRuntime* runtime) {
    if (runtime == nullptr) {
        return;
    }
    // Only the default can be swapped out, so the first runtime installed stays and later calls
    // change nothing. The pointer is not owned.
    svOVRuntime* expected = &gDefaultRuntime;
    gRuntime.compare_exchange_strong(expected, runtime);
}

int svGetCodeBlockStatus() {
    return gRuntime.load()->GetCodeBlockStatus();
}

int svGetInputRequester() {
    return gRuntime.load()->GetInputRequester();
}

int svGetVZStatus() {
    // Bit 64 is added on reading and never stored: after svSetVZStatus(12) the stored value is 12
    // & 7 = 4 and this returns 68.
    return gVZStatus.load() | kVZAlwaysSet;
}

void svSetVZStatus(int bits) {
    gVZStatus.fetch_or(bits & kVZStatusBits);
}

void svClearVZStatus(int bits) {
    gVZStatus.fetch_and(~(bits & kVZStatusBits));
}

bool svGetProfilerStatus() {
    return gProfiler.load();
}

void svSetProfilerStatus(bool on) {
    gProfiler.store(on);
}

namespace services::state {

ImpersonationState::ImpersonationState() : impersonating(false) {}

ImpersonationState::ImpersonationState(bool impersonating_,
                                       std::shared_ptr<Impersonable> impersonator_)
    : impersonating(impersonating_), impersonator(std::move(impersonator_)) {}

ImpersonationState::~ImpersonationState() = default;

// Leaves the impersonating flag alone; callers update it themselves.
void ImpersonationState::impersonate() {
    if (impersonator) {
        impersonator->impersonate();
    }
}

void ImpersonationState::revert() {
    if (impersonator) {
        impersonator->revert();
    }
}

bool ImpersonationState::isImpersonation(const std::shared_ptr<Impersonable>& other) const {
    return other.get() == impersonator.get();
}

void ImpersonationState::setImpersonator(std::shared_ptr<Impersonable> impersonator_) {
    impersonator = std::move(impersonator_);
}

void svSetImpersonator(StatePtr state) {
    if (!services::common::hasMachine()) {
        return;
    }
    StatePtr& slot = services::common::perMachine<StatePtr>(
        [] { return new StatePtr(std::make_shared<ImpersonationState>()); });
    if (slot == state) {
        return;
    }
    // The old state is reverted before the slot changes, so if that throws, the old state stays
    // installed.
    if (slot && slot->impersonating) {
        slot->revert();
    }
    slot = std::move(state);
    if (slot && slot->impersonating) {
        slot->impersonate();
        slot->impersonating = true;
    }
}

void svRunWithImpersonation(std::function<void()> fn) {
    {
        ImpersonationGuard guard;
        fn();
    }
    // Destroys the callable and its captures after the guard has ended.
    fn = nullptr;
}

ImpersonationGuard::ImpersonationGuard()
    : fState(currentState()), fUncaught(std::uncaught_exceptions()) {
    if (fState) {
        fState->impersonate();
        fState->impersonating = true;
    }
}

// Without noexcept(false), an exception rethrown by endStep would terminate the process.
ImpersonationGuard::~ImpersonationGuard() noexcept(false) {
    const StatePtr state = std::move(fState);
    if (state) {
        endStep(fUncaught, [&] {
            state->revert();
            state->impersonating = false;
        });
    }
}

RevertImpersonationGuard::RevertImpersonationGuard()
    : fState(currentState()), fUncaught(std::uncaught_exceptions()) {
    if (fState && fState->impersonating) {
        // The flag stays true across this revert, because the destructor reads it to decide
        // whether to impersonate again.
        fState->revert();
    }
}

RevertImpersonationGuard::~RevertImpersonationGuard() noexcept(false) {
    const StatePtr state = std::move(fState);
    if (state && state->impersonating) {
        endStep(fUncaught, [&] { state->impersonate(); });
    }
}

namespace testonly {

bool isImpersonation(const std::shared_ptr<Impersonable>& other) {
    const StatePtr state = currentState();
    return state ? state->isImpersonation(other) : !other;
}

}  // namespace testonly

}  // namespace services::state
