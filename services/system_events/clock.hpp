#pragma once

// The steady clock that sleeping and waiting read, replaceable by tests so
// that no test waits for real.

#include <chrono>

namespace services::system_events::detail {

using ClockFn = std::chrono::steady_clock::time_point (*)();

std::chrono::steady_clock::time_point now();
// Replaces the clock (null: the steady clock again); returns the one before.
ClockFn setClock(ClockFn clock);

using SleepFn = void (*)(std::chrono::milliseconds);

// Sleeps the calling thread (the back-off of posting packets).
void sleepFor(std::chrono::milliseconds duration);
// Replaces the sleep (null: a real sleep again); returns the one before.
SleepFn setSleep(SleepFn sleep);

}  // namespace services::system_events::detail
