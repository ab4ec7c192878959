// Sleeping and waiting while events are processed.

#include <services/system_events/PpeCondition.hpp>

#include <cmath>
#include <sstream>

#include <foundation/log/diagnostic_logger.hpp>
#include <foundation/log/trace.hpp>
#include <services/io/text/host_hooks.hpp>
#include <services/system_events/redraw_hooks.hpp>

#include "services/system_events/clock.hpp"

namespace services::system_events {

namespace {

const foundation::log::basic_diagnostic_logger& pauseLog() {
    static const foundation::log::basic_diagnostic_logger logger("services::pauselog");
    return logger;
}

// Nanoseconds from `start` to now, on the replaceable clock.
double elapsedNanoseconds(std::chrono::steady_clock::time_point start) {
    return static_cast<double>(
        std::chrono::duration_cast<std::chrono::nanoseconds>(detail::now() - start).count());
}

// Now as nanoseconds since the clock's epoch, the same scale that getRemainingSleepDuration
// expects of fSleepDeadline.
double nowNanoseconds() {
    return static_cast<double>(
        std::chrono::duration_cast<std::chrono::nanoseconds>(detail::now().time_since_epoch())
            .count());
}

}  // namespace

PpeCondition::PpeCondition() : fInterrupt(utGetInterruptStateData()) {}

PpeCondition::~PpeCondition() {
    fInterrupt.reset();
    fSleepDeadline.reset();
}

// Does nothing: a wait here ends through the result of timed_wait_impl or a pending interrupt, not
// through a notification.
void PpeCondition::notify_all() {}

// Waits without a time limit, in slices of one second. Between slices it looks for a pending
// interrupt, so that is noticed after about a second at the latest. The caller is not told which
// of the two ended the wait.
void PpeCondition::wait(const boost::optional<InputSource>& source) {
    for (;;) {
        if (timed_wait_impl(Milliseconds(1000.0), source)) {
            return;
        }
        if (utInterruptState::IsInterruptPending(fInterrupt)) {
            return;
        }
    }
}

void PpeCondition::dispatch_system_queue_HACK() {}

void PpeCondition::setRunDuringPauseFunc(RunDuringPauseFcn fn) {
    // Only the first successful call takes effect; later functions are ignored. If the
    // registration throws, the once flag stays open and a later call can try again.
    boost::call_once(fRegistered, [this, fn] {
        services::svWS_SetExecuteDuringPauseFunctor(fn);
        // The release half of this exchange pairs with the acquire load in sleep_impl.
        fRunDuringPause.exchange(fn, std::memory_order_acq_rel);
    });
}

bool PpeCondition::timed_wait_until(const std::chrono::steady_clock::time_point& deadline,
                                    const boost::optional<InputSource>& source) {
    // The deadline becomes a duration in fractional milliseconds: 2500000 ns ahead gives 2.5. One
    // already past gives a negative duration, which is handed on as it is.
    const std::int64_t ns =
        std::chrono::duration_cast<std::chrono::nanoseconds>(deadline - detail::now()).count();
    return timed_wait_impl(Milliseconds(static_cast<double>(ns) / 1000000.0), source);
}

// None means that no deadline is set. A deadline already past gives zero, never a negative
// duration.
boost::optional<PpeCondition::Milliseconds> PpeCondition::getRemainingSleepDuration() const {
    if (!fSleepDeadline) {
        return boost::none;
    }
    const double r = (*fSleepDeadline - nowNanoseconds()) / 1000000.0;
    return Milliseconds(r > 0.0 ? r : 0.0);
}

void PpeCondition::sleep(Milliseconds ms, const boost::optional<InputSource>& source,
                         const StopFcn& stop) {
    sleep_impl(std::move(ms), source, stop);
}

// The result is capped at maxSeconds and never negative. With a cap of 5000, 1:02:03.5 gives 3600
// + 123 + 0.5 = 3723.5; with a cap of 100 it gives 100.
double PpeCondition::convertToSeconds(boost::posix_time::time_duration d, double maxSeconds) {
    if (d.is_pos_infinity()) {
        return maxSeconds;
    }
    // The special values are sorted out first, because their hour and minute fields hold no usable
    // numbers.
    if (d.is_neg_infinity() || d.is_not_a_date_time() || d.is_negative()) {
        return 0.0;
    }
    const double v = static_cast<double>(d.hours()) * 60.0 * 60.0 +
                     static_cast<double>(d.minutes() * 60 + d.seconds()) +
                     static_cast<double>(d.total_microseconds() % 1000000) / 1000000.0;
    const double r = v > maxSeconds ? maxSeconds : v;
    return r > 0.0 ? r : 0.0;
}

// Empty here. sleep_impl calls it with the time left, ahead of the wait in either pass.
void PpeCondition::additionalWorkDuringSleep(Milliseconds&&) {}

// The stop function is asked before the clock is read, so the time it takes counts towards the
// sleep. It is also asked when the time is already up.
bool PpeCondition::endOfSleep(double ms, std::chrono::steady_clock::time_point start,
                              const StopFcn& stop) const {
    bool stopNow = false;
    if (stop) {
        // An absent stop means no condition at all, but one that is present and empty is an error.
        if (!*stop) {
            throw std::bad_function_call();
        }
        stopNow = (*stop)();
    }
    const double elapsed = elapsedNanoseconds(start);
    // Written as a negation so that a NaN duration counts as timed out and cannot keep the loop
    // going forever.
    const bool timedOut = !(ms * 1000000.0 > elapsed);
    if (pauseLog().is_enabled(4)) {
        std::ostringstream text;
        text << "elapsed time: " << elapsed / 1000000.0 << " ms";
        pauseLog().write(4, text.str());
        std::ostringstream done;
        done << "timeout elapsed? " << std::boolalpha << timedOut;
        pauseLog().write(4, done.str());
    }
    return stopNow || timedOut;
}

// Each round has a short pass that runs the pause function and polls for events, then a long wait
// if the first pass found nothing to do. Both end in endOfSleep, so even a sleep of zero runs the
// pause function and asks the stop function once.
void PpeCondition::sleep_impl(Milliseconds&& duration, const boost::optional<InputSource>& source,
                              const StopFcn& stop) {
    const foundation::log::ScopedFunctionTrace trace(
        pauseLog(), "PpeCondition::sleep_impl", "services/system_events/PpeCondition", __LINE__);
    const double ms = duration.count();
    const auto start = detail::now();
    // Loaded once per sleep: a function registered while this sleep runs is first used by the next
    // one.
    const RunDuringPauseFcn fn = fRunDuringPause.load(std::memory_order_acquire);
    for (;;) {
        bool didWork = false;
        {
            // Pass A: interrupts are delivered while the slice lasts.
            const utInterruptMode mode(utInterruptMode::on);
            try {
                if (fn != nullptr) {
                    didWork = fn(boost::optional<std::size_t>(1));
                    svWS_CommitDatabaseUpdates(false);
                }
                const double remaining = ms * 1000000.0 - elapsedNanoseconds(start);
                if (remaining > 0) {
                    additionalWorkDuringSleep(Milliseconds(remaining / 1000000.0));
                    if (!didWork) {
                        // At most 1 ms, in whole milliseconds: 250.7 ms left gives a slice of 1,
                        // and 0.4 ms left gives 0, leaving the fraction to pass B.
                        const double slice = std::min(std::trunc(remaining / 1000000.0), 1.0);
                        if (timed_wait_impl(Milliseconds(slice), source)) {
                            didWork = true;
                        }
                    }
                }
                if (endOfSleep(ms, start, stop)) {
                    return;
                }
            } catch (const Dunmarrow::System::InterruptException&) {
                // The exception goes on only to a caller that already had interrupts on when the
                // guard above switched the mode.
                if (mode.previous() == utInterruptMode::on) {
                    throw;
                }
                // The caller does not take interrupts as exceptions: it finds
                // the interrupt pending again.
                utInterruptState::SetInterruptPending(true);
                return;
            }
        }
        // After work or an event the round starts again at once, so the pause function gets its
        // next turn without waiting out the remaining time.
        if (didWork) {
            continue;
        }
        // Pass B: the rest in one piece, in the caller's interrupt mode.
        const double remaining = ms * 1000000.0 - elapsedNanoseconds(start);
        if (remaining > 0) {
            additionalWorkDuringSleep(Milliseconds(remaining / 1000000.0));
            // This wait may return early; the loop then measures the time left again from start,
            // so the total does not drift.
            timed_wait_impl(Milliseconds(remaining / 1000000.0), source);
        }
        if (endOfSleep(ms, start, stop)) {
            return;
        }
    }
}

}  // namespace services::system_events
