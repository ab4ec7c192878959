#pragma once

#include <atomic>
#include <exception>
#include <memory>

#include <platform/api.hpp>

// The user-interrupt state (Ctrl+C) that long loops poll, and the exception
// that ends the work when an interrupt is pending.

namespace Dunmarrow::System {

class KQ_PLATFORM_API InterruptException : public std::exception {
  public:
    explicit InterruptException(bool fromSignal = false) : fFromSignal(fromSignal) {}
    ~InterruptException() override;
    const char* what() const noexcept override;
    bool fromSignal() const noexcept { return fFromSignal; }

  private:
    bool fFromSignal;
};

}  // namespace Dunmarrow::System

// What a poll throws when the user has interrupted.
using utInterruptException = Dunmarrow::System::InterruptException;

// One interrupt state; the process has a current one (utGetInterruptState).
struct KQ_PLATFORM_API InterruptStateData {
    std::atomic<bool> pending{false};
};

class KQ_PLATFORM_API utInterruptState {
  public:
    // Throws the interrupt exception (and clears the request) when `state`
    // (the process's current state when null) has an interrupt pending.
    static void ThrowIfInterruptPending(const std::shared_ptr<InterruptStateData>& state);
    static void ThrowIfInterruptPending();
};

// The process's current interrupt state, never null.
KQ_PLATFORM_API const std::shared_ptr<InterruptStateData>& utGetInterruptState();
// Whether an interrupt is pending in the current state (does not clear it).
KQ_PLATFORM_API bool utIsInterruptPending() noexcept;
// Requests (or withdraws) an interrupt in the current state (the host's
// signal handler; tests).
KQ_PLATFORM_API void utSetInterruptPending(bool pending) noexcept;
