#pragma once

#include <exception>

#include <platform/api.hpp>

// The user-interrupt state (Ctrl+C) of the process, and the exception that
// ends work when it is pending.

// Whether an interrupt is pending.
KQ_PLATFORM_API bool utIsInterruptPending() noexcept;
// Sets or clears the pending interrupt (the host's signal handler; tests).
KQ_PLATFORM_API void utSetInterruptPending(bool pending) noexcept;

namespace Dunmarrow::System {

class KQ_PLATFORM_API InterruptException : public std::exception {
  public:
    explicit InterruptException(bool fromSignal) : fFromSignal(fromSignal) {}
    ~InterruptException() override;
    const char* what() const noexcept override;
    bool fromSignal() const noexcept { return fFromSignal; }

  private:
    bool fFromSignal;
};

}  // namespace Dunmarrow::System
