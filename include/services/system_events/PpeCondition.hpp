#pragma once

// Conditions on which the language engine sleeps or waits while the user
// interface goes on: a sleep is spent in short slices that run the
// execute-during-pause function, commit redraw updates and offer the time to
// a hook, with interrupts delivered while a slice lasts; when a slice finds
// nothing to do, the rest is waited out in one piece. Derived conditions
// supply the timed wait and the waking.

#include <atomic>
#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>

#include <boost/date_time/posix_time/posix_time_types.hpp>
#include <boost/noncopyable.hpp>
#include <boost/optional.hpp>
#include <boost/thread/once.hpp>

#include <services/export.hpp>
#include <ut/interrupt.hpp>

namespace services::system_events {

class SERVICES_API PpeCondition : private boost::noncopyable {
  public:
    // What a derived condition's timed wait watches besides the time; only
    // passed on here.
    struct InputSource {
        int descriptor = -1;
    };
    using Milliseconds = std::chrono::duration<double, std::milli>;
    using RunDuringPauseFcn = bool (*)(boost::optional<std::size_t>);
    using StopFcn = boost::optional<std::function<bool()>>;

    PpeCondition();
    virtual ~PpeCondition();

    virtual void notify_all() = 0;
    // Waits in slices of 1000 ms until woken or an interrupt is pending.
    virtual void wait(const boost::optional<InputSource>& source);
    virtual void dispatch_system_queue_HACK();
    // Registers the function with the process once per condition (later
    // calls do nothing) and keeps it for this condition's sleeps.
    virtual void setRunDuringPauseFunc(RunDuringPauseFcn fn);

    template <class Rep, class Period>
    bool timed_wait(const std::chrono::duration<Rep, Period>& duration,
                    const boost::optional<InputSource>& source) {
        return timed_wait_impl(std::chrono::duration_cast<Milliseconds>(duration), source);
    }
    bool timed_wait_until(const std::chrono::steady_clock::time_point& deadline,
                          const boost::optional<InputSource>& source);
    // What remains until the sleep deadline (never negative); empty without one.
    boost::optional<Milliseconds> getRemainingSleepDuration() const;

    // Sleeps `ms` while events are processed; `stop`, when it holds a
    // function, can end the sleep early at the end of each pass.
    void sleep(Milliseconds ms, const boost::optional<InputSource>& source,
               const StopFcn& stop = boost::none);

  protected:
    // A time in seconds, at most `maxSeconds`, never negative (positive
    // infinity gives `maxSeconds` itself).
    static double convertToSeconds(boost::posix_time::time_duration duration, double maxSeconds);
    // Waits at most `ms`; true when something ended the wait early.
    virtual bool timed_wait_impl(const Milliseconds& ms,
                                 const boost::optional<InputSource>& source) = 0;
    // For derived conditions that keep a deadline (nanoseconds of the steady
    // clock).
    void setSleepDeadline(boost::optional<double> deadlineNanoseconds) {
        fSleepDeadline = deadlineNanoseconds;
    }

  private:
    virtual void sleep_impl(Milliseconds&& ms, const boost::optional<InputSource>& source,
                            const StopFcn& stop);
    virtual void additionalWorkDuringSleep(Milliseconds&& remaining);
    bool endOfSleep(double ms, std::chrono::steady_clock::time_point start,
                    const StopFcn& stop) const;

    std::atomic<RunDuringPauseFcn> fRunDuringPause{nullptr};
    boost::optional<double> fSleepDeadline;
    std::shared_ptr<InterruptStateData> fInterrupt;
    boost::once_flag fRegistered = BOOST_ONCE_INIT;
};

}  // namespace services::system_events
