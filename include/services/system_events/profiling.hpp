#pragma once

// Redraw profiling: per machine, the calls and the time of 18 numbered
// sections of a redraw, switched and read through the "WSPPEProfile..."
// switches.

#include <cstdint>
#include <map>

#include <boost/thread/once.hpp>

#include <ox/ox.hpp>
#include <services/export.hpp>

namespace services::system_events {

class SERVICES_API WSPPEInstrumentation {
  public:
    enum ID : std::int32_t {
        DRAWNOW = 0,
        DRAWNOW_DISPATCH = 1,
        DRAWNOW_START = 2,
        DRAWNOW_END = 3,
        DRAWNOW_EXECUTION = 4,
        DRAWNOW_UPDATE = 5,
        DRAWNOW_WAIT = 6,
        DRAWNOW_UPDATE_ONLY = 7,
        DRAWNOW_UPDATE_RENDER_THROTTLE = 8,
        DRAWNOW_LIMITRATE = 9,
        DRAWNOW_LIMITRATE_UPDATE = 10,
        DRAWNOW_CALLBACKS = 11,
        DRAWNOW_LIMITRATE_RENDER_THROTTLE = 12,
        DRAWNOW_LIMITRATE_TIME_THROTTLE = 13,
        DRAWNOW_EXPOSE = 14,
        DRAWNOW_EXPOSE_UPDATE = 15,
        DRAWNOW_EXPOSE_WAIT = 16,
        DRAWNOW_UPDATE_TEST = 17,
    };
    static constexpr int kSectionCount = 18;

    WSPPEInstrumentation();
    ~WSPPEInstrumentation();
    WSPPEInstrumentation(const WSPPEInstrumentation&) = delete;
    WSPPEInstrumentation& operator=(const WSPPEInstrumentation&) = delete;

    // The current machine's profile, made on first use.
    static WSPPEInstrumentation& getInstance();

    // No section running, every start at now, all times and counts 0; the
    // flags stay.
    void initialize();
    // Starts the section when profiling is on and it is not running yet
    // (count only: counted, not timed); whether it did.
    bool start_method(ID id, bool countOnly);
    // Adds the section's time (unless count only) when it is running.
    void finish_method(ID id, bool countOnly);
    // A 1-by-1 struct with the seconds summed per field: total, wait, update.
    oxArray* getResults() const;
    // The sections with calls, through utPrintf; nothing when none has one.
    void printReport() const;
    void setEnabled(bool enabled) { fEnabled = enabled; }
    void setDebug(bool debug) { fDebug = debug; }
    bool isDebug() const { return fDebug; }
    bool isEnabled() const { return fEnabled; }
    int calls(ID id) const { return fCalls[id]; }
    double seconds(ID id) const { return fSeconds[id]; }

  private:
    static std::map<ID, const char*> getNames();
    static std::map<ID, const char*> getFieldNames();

    std::int64_t fStartTicks[kSectionCount];
    double fSeconds[kSectionCount];
    std::int32_t fCalls[kSectionCount];
    bool fRunning[kSectionCount];
    bool fEnabled = false;
    bool fDebug = false;
    std::map<ID, const char*> fNames;
    std::map<ID, const char*> fFieldNames;
};

// Counts and times one section of the current machine's profile for its life
// (only the outermost of nested guards of one section). The first guard of
// the process registers the four switches.
class SERVICES_API WSPPEIScopeGuard {
  public:
    WSPPEIScopeGuard(WSPPEInstrumentation::ID id, bool countOnly);
    ~WSPPEIScopeGuard();
    WSPPEIScopeGuard(const WSPPEIScopeGuard&) = delete;
    WSPPEIScopeGuard& operator=(const WSPPEIScopeGuard&) = delete;

  private:
    static void check_initialization();
    static boost::once_flag featuresInitialized;

    WSPPEInstrumentation::ID fId;
    bool fStarted;
    bool fCountOnly;
};

}  // namespace services::system_events
