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
    // Whether `state` (the current one when null) has an interrupt pending.
    static bool IsInterruptPending(const std::shared_ptr<InterruptStateData>& state);
    // Requests (or withdraws) an interrupt in the current state.
    static void SetInterruptPending(bool pending);
};

// Whether interrupts are delivered as exceptions on the calling thread
// (off until a guard turns them on). A guard sets the mode for its life and
// restores the one it found.
class KQ_PLATFORM_API utInterruptMode {
  public:
    enum Mode { off = 0, on = 1 };
    explicit utInterruptMode(Mode mode);
    ~utInterruptMode();
    utInterruptMode(const utInterruptMode&) = delete;
    utInterruptMode& operator=(const utInterruptMode&) = delete;
    // The mode this guard will restore.
    Mode previous() const { return fPrevious; }
    // The calling thread's mode.
    static Mode current();

  private:
    Mode fPrevious;
};

// The process's current interrupt state, never null.
KQ_PLATFORM_API const std::shared_ptr<InterruptStateData>& utGetInterruptState();
KQ_PLATFORM_API std::shared_ptr<InterruptStateData> utGetInterruptStateData();
// Whether an interrupt is pending in the current state (does not clear it).
KQ_PLATFORM_API bool utIsInterruptPending() noexcept;
// Requests (or withdraws) an interrupt in the current state (the host's
// signal handler; tests).
KQ_PLATFORM_API void utSetInterruptPending(bool pending) noexcept;

// Whether interrupts are enabled on the calling thread (utInterruptMode on).
KQ_PLATFORM_API bool utIsInterruptEnabled() noexcept;
// Enables or disables them on the calling thread.
KQ_PLATFORM_API void utSetInterruptEnabled(bool enabled) noexcept;
// Takes a pending interrupt: clears the request and answers true, or answers
// false when none is pending.
KQ_PLATFORM_API bool utHandlePendingInterrupt() noexcept;
