#pragma once

// The steady clock that sleeping and waiting read, replaceable by tests so
// that no test waits for real.

#include <chrono>

namespace services::system_events::detail {

using ClockFn = std::chrono::steady_clock::time_point (*)();

std::chrono::steady_clock::time_point now();
// Replaces the clock (null: the steady clock again); returns the one before.
ClockFn setClock(ClockFn clock);

}  // namespace services::system_events::detail
