#pragma once

#include <atomic>
#include <exception>
#include <memory>

#include <platform/api.hpp>

// The user-interrupt state (Ctrl-C) that long loops poll.

// One interrupt state; the process has a current one (utGetInterruptState).
struct KQ_PLATFORM_API InterruptStateData {
    std::atomic<bool> pending{false};
};

// What a poll throws when the user has interrupted.
class KQ_PLATFORM_API utInterruptException : public std::exception {
  public:
    const char* what() const noexcept override;
};

class KQ_PLATFORM_API utInterruptState {
  public:
    // Throws utInterruptException (and clears the request) when `state` (the
    // process's current state when null) has an interrupt pending.
    static void ThrowIfInterruptPending(const std::shared_ptr<InterruptStateData>& state);
    static void ThrowIfInterruptPending();
};

// The process's current interrupt state, never null.
KQ_PLATFORM_API const std::shared_ptr<InterruptStateData>& utGetInterruptState();
// Whether an interrupt is pending in the current state (does not clear it).
KQ_PLATFORM_API bool utIsInterruptPending();
// Requests (or withdraws) an interrupt in the current state.
KQ_PLATFORM_API void utSetInterruptPending(bool pending);
