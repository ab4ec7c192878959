#pragma once

// Process and session state that the host installs or sets and that other
// libraries read through this one: the runtime hook object, the graphics
// status bits, the profiler flag, and the impersonation state of each
// virtual machine with its guards.

#include <functional>
#include <memory>

#include <ovutil/cmddistributor/Impersonable.hpp>
#include <services/export.hpp>

// The runtime hook: answers questions about the interpreter. This base
// answers 0 to each; the host installs its own.
class SERVICES_API svOVRuntime {
  public:
    svOVRuntime() = default;
    svOVRuntime(const svOVRuntime&) = default;
    svOVRuntime& operator=(const svOVRuntime&) { return *this; }
    virtual ~svOVRuntime();
    virtual int GetCodeBlockStatus();
    virtual int GetInputRequester();
    virtual int GetActiveStreamID();
};

// Installs the host's runtime once: the first non-null call wins, later
// ones are ignored. The library never deletes it.
SERVICES_API void svSetRuntimeInstance(svOVRuntime* runtime);
SERVICES_API int svGetCodeBlockStatus();
SERVICES_API int svGetInputRequester();

// The graphics-system status: three bits (0 to 2) are kept; the answer has
// bit 6 (64) set as well.
SERVICES_API int svGetVZStatus();
SERVICES_API void svSetVZStatus(int bits);
SERVICES_API void svClearVZStatus(int bits);

SERVICES_API bool svGetProfilerStatus();
SERVICES_API void svSetProfilerStatus(bool on);

namespace services::state {

// The impersonation of one virtual machine: whether it is in force, and the
// platform object that starts and reverts it.
class SERVICES_API ImpersonationState {
  public:
    ImpersonationState();
    ImpersonationState(bool impersonating,
                       std::shared_ptr<ovutil::cmddistributor::Impersonable> impersonator);
    ~ImpersonationState();

    // Start or revert through the impersonator (nothing without one); the
    // flag is not changed.
    void impersonate();
    void revert();
    // Whether `other` is the impersonator (two empty pointers are the same).
    bool isImpersonation(const std::shared_ptr<ovutil::cmddistributor::Impersonable>& other) const;
    void setImpersonator(std::shared_ptr<ovutil::cmddistributor::Impersonable> impersonator);

    bool impersonating;
    std::shared_ptr<ovutil::cmddistributor::Impersonable> impersonator;
};

// Installs the current virtual machine's impersonation state; an
// impersonation in force moves from the old impersonator to the new one.
// Without an active virtual machine nothing is installed.
SERVICES_API void svSetImpersonator(std::shared_ptr<ImpersonationState> state);
// Runs `fn` impersonated (as inside an ImpersonationGuard); an empty `fn`
// raises std::bad_function_call.
SERVICES_API void svRunWithImpersonation(std::function<void()> fn);

// Impersonates for a scope (when the machine has a state).
class SERVICES_API ImpersonationGuard {
  public:
    ImpersonationGuard();
    // An exception of the impersonator leaves the destructor unless another
    // one is already on its way out.
    ~ImpersonationGuard() noexcept(false);
    ImpersonationGuard(const ImpersonationGuard&) = delete;
    ImpersonationGuard& operator=(const ImpersonationGuard&) = delete;

  private:
    std::shared_ptr<ImpersonationState> fState;
    int fUncaught;
};

// Suspends an impersonation in force for a scope.
class SERVICES_API RevertImpersonationGuard {
  public:
    RevertImpersonationGuard();
    // An exception of the impersonator leaves the destructor unless another
    // one is already on its way out.
    ~RevertImpersonationGuard() noexcept(false);
    RevertImpersonationGuard(const RevertImpersonationGuard&) = delete;
    RevertImpersonationGuard& operator=(const RevertImpersonationGuard&) = delete;

  private:
    std::shared_ptr<ImpersonationState> fState;
    int fUncaught;
};

// A test aid of the interface.
namespace testonly {
// With a current state, its isImpersonation(other); without one, whether
// `other` is empty.
SERVICES_API bool isImpersonation(
    const std::shared_ptr<ovutil::cmddistributor::Impersonable>& other);
}  // namespace testonly

}  // namespace services::state
