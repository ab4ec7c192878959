// Redraw profiling.

#include <services/system_events/profiling.hpp>

#include <chrono>
#include <string>
#include <vector>

#include <ox/matrix.hpp>
#include <services/feature_control.hpp>
#include <ut/printf.hpp>

#include "services/common/per_machine.hpp"
#include "services/system_events/profiling_detail.hpp"

namespace services::system_events {

namespace {

// Section times come from the steady clock, so that a step of the wall clock
// cannot make them negative; read in 100-nanosecond ticks.
std::int64_t nowTicks() {
    using Ticks = std::chrono::duration<std::int64_t, std::ratio<1, 10000000>>;
    // One second is 10,000,000 of these ticks; finish_method divides by the same number, so the
    // two must change together.
    return std::chrono::duration_cast<Ticks>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

}  // namespace

boost::once_flag WSPPEIScopeGuard::featuresInitialized = BOOST_ONCE_INIT;

WSPPEInstrumentation::WSPPEInstrumentation()
    : fStartTicks{},
      fSeconds{},
      fCalls{},
      fRunning{},
      fNames(getNames()),
      fFieldNames(getFieldNames()) {
    initialize();
}

WSPPEInstrumentation::~WSPPEInstrumentation() = default;

WSPPEInstrumentation& WSPPEInstrumentation::getInstance() {
    return common::perMachine<WSPPEInstrumentation>();
}

// Clears times, counts and running marks but leaves the enabled and debug switches alone. A
// section that is open at this moment loses its mark, so its finish_method finds nothing running
// and adds no time.
void WSPPEInstrumentation::initialize() {
    const std::int64_t now = nowTicks();
    for (int i = 0; i < kSectionCount; ++i) {
        fRunning[i] = false;
        fStartTicks[i] = now;
        fSeconds[i] = 0.0;
        fCalls[i] = 0;
    }
}

// Opens a section and tells the caller whether it must close it. While a section runs, a nested
// start of the same ID returns false, so recursive calls are counted once and their time is not
// added twice. Different IDs may overlap, and each gets the full time.
bool WSPPEInstrumentation::start_method(ID id, bool countOnly) {
    if (!fEnabled || fRunning[id]) {
        return false;
    }
    ++fCalls[id];
    fRunning[id] = true;
    if (!countOnly) {
        fStartTicks[id] = nowTicks();
    }
    return true;
}

// Does not look at the enabled switch, so a section opened before profiling was turned off is
// still closed and its time kept.
void WSPPEInstrumentation::finish_method(ID id, bool countOnly) {
    if (!fRunning[id]) {
        return;
    }
    if (!countOnly) {
        // The difference is in 100-nanosecond ticks: 25,000,000 ticks add 2.5 seconds.
        fSeconds[id] += static_cast<double>(nowTicks() - fStartTicks[id]) / 10000000.0;
    }
    fRunning[id] = false;
}

// Builds a 1 by 1 struct in which sections with the same field name are summed. For example, 0.2 s
// of DRAWNOW_DISPATCH and 0.3 s of DRAWNOW_WAIT both go to "wait" and give 0.5. The caller owns
// the returned array.
oxArray* WSPPEInstrumentation::getResults() const {
    std::vector<std::string> fields;
    std::vector<std::vector<int>> members;
    for (int i = 0; i < kSectionCount; ++i) {
        const auto it = fFieldNames.find(static_cast<ID>(i));
        // IDs with no field name, or with an empty one, do not appear in the results.
        if (it == fFieldNames.end() || it->second[0] == '\0') {
            continue;
        }
        std::size_t f = 0;
        // Finds the field already made for this name; fields thus appear in the order in which
        // their first ID comes up.
        while (f < fields.size() && fields[f] != it->second) {
            ++f;
        }
        if (f == fields.size()) {
            fields.emplace_back(it->second);
            members.emplace_back();
        }
        members[f].push_back(i);
    }
    // Pointers are taken only once the list is complete, because growing the vector could move the
    // strings and leave earlier pointers dangling.
    std::vector<const char*> names;
    for (const std::string& f : fields) {
        names.push_back(f.c_str());
    }
    matrix::array_ptr result(
        oxCreateStructMatrix(1, 1, static_cast<int>(names.size()), names.data()));
    for (std::size_t f = 0; f < fields.size(); ++f) {
        double sum = 0.0;
        for (int id : members[f]) {
            sum += fSeconds[id];
        }
        oxSetCell(result.get(), f, oxCreateDoubleScalar(sum));
    }
    return result.release();
}

// Lists only sections that were entered, and prints the heading before the first of them, so an
// empty profile prints nothing.
void WSPPEInstrumentation::printReport() const {
    bool header = false;
    for (int i = 0; i < kSectionCount; ++i) {
        if (fCalls[i] < 1) {
            continue;
        }
        if (!header) {
            utPrintf("\nTime spent in drawnow:\n");
            header = true;
        }
        const auto it = fNames.find(static_cast<ID>(i));
        const char* name = it != fNames.end() ? it->second : "unknown";
        // Calls are counted at the start and time is added at the end, so a count-only section, or
        // one still in its first run, has calls but no time; its time column stays blank.
        if (fSeconds[i] > 0.0) {
            utPrintf("%40s: %9lf s %9d calls\n", name, fSeconds[i], fCalls[i]);
        } else {
            utPrintf("%40s: %9s   %9d calls\n", name, "", fCalls[i]);
        }
    }
}

std::map<WSPPEInstrumentation::ID, const char*> WSPPEInstrumentation::getNames() {
    return {
        {DRAWNOW, "drawnow"},
        {DRAWNOW_DISPATCH, "drawnow - dispatch"},
        {DRAWNOW_START, "drawnow - start"},
        {DRAWNOW_END, "drawnow - end"},
        {DRAWNOW_EXECUTION, "drawnow - execution"},
        {DRAWNOW_UPDATE, "drawnow - update"},
        {DRAWNOW_WAIT, "drawnow - wait"},
        {DRAWNOW_UPDATE_ONLY, "drawnow('update')"},
        {DRAWNOW_UPDATE_RENDER_THROTTLE, "drawnow('update') - render throttle"},
        {DRAWNOW_LIMITRATE, "drawnow('limitrate')"},
        {DRAWNOW_LIMITRATE_UPDATE, "drawnow('limitrate') - update"},
        {DRAWNOW_CALLBACKS, "drawnow - callbacks"},
        {DRAWNOW_LIMITRATE_RENDER_THROTTLE, "drawnow('limitrate') - render throttle"},
        {DRAWNOW_LIMITRATE_TIME_THROTTLE, "drawnow('limitrate') - time throttle"},
        {DRAWNOW_EXPOSE, "drawnow('expose')"},
        {DRAWNOW_EXPOSE_UPDATE, "drawnow('expose') - update"},
        {DRAWNOW_EXPOSE_WAIT, "drawnow('expose') - wait"},
        {DRAWNOW_UPDATE_TEST, "drawnow - update test"},
    };
}

// Several IDs share a field name on purpose: getResults adds up the times of equal names.
std::map<WSPPEInstrumentation::ID, const char*> WSPPEInstrumentation::getFieldNames() {
    return {
        {DRAWNOW, "total"},
        {DRAWNOW_DISPATCH, "wait"},
        {DRAWNOW_START, ""},
        {DRAWNOW_END, ""},
        {DRAWNOW_EXECUTION, ""},
        {DRAWNOW_UPDATE, "update"},
        {DRAWNOW_WAIT, "wait"},
        {DRAWNOW_UPDATE_ONLY, "update"},
        {DRAWNOW_UPDATE_RENDER_THROTTLE, ""},
        {DRAWNOW_LIMITRATE, "total"},
        {DRAWNOW_LIMITRATE_UPDATE, "update"},
        {DRAWNOW_CALLBACKS, ""},
        {DRAWNOW_LIMITRATE_RENDER_THROTTLE, ""},
        {DRAWNOW_LIMITRATE_TIME_THROTTLE, ""},
        {DRAWNOW_EXPOSE, "total"},
        {DRAWNOW_EXPOSE_UPDATE, "update"},
        {DRAWNOW_EXPOSE_WAIT, "wait"},
        {DRAWNOW_UPDATE_TEST, ""},
    };
}

WSPPEIScopeGuard::WSPPEIScopeGuard(WSPPEInstrumentation::ID id, bool countOnly)
    : fId(id), fStarted(false), fCountOnly(countOnly) {
    // The result is kept so that only the guard that really opened the section closes it; a nested
    // guard for the same ID must not end the outer one.
    fStarted = WSPPEInstrumentation::getInstance().start_method(id, countOnly);
    check_initialization();
}

WSPPEIScopeGuard::~WSPPEIScopeGuard() {
    if (!fStarted) {
        return;
    }
    // A destructor must not let an exception out, least of all while another one is unwinding the
    // stack.
    try {
        WSPPEInstrumentation::getInstance().finish_method(fId, fCountOnly);
    } catch (...) {
        // The section stays marked running until the next initialize.
    }
}

void WSPPEIScopeGuard::check_initialization() {
    // Registration happens once per process, at the first guard, although each machine has its own
    // profile. The actions look up the current machine's profile when they are called.
    boost::call_once(featuresInitialized, [] {
        svRegisterFeature("WSPPEProfileClear", 0, &detail::profileClear, nullptr);
        svRegisterFeature("WSPPEProfileReport", 0, &detail::profileReport, nullptr);
        svRegisterFeature("WSPPEProfileEnable", 0, &detail::profileEnable, nullptr);
        svRegisterFeature("WSPPEProfileResults", 0, nullptr, &detail::profileResults);
    });
}

namespace detail {

void profileClear(int) {
    WSPPEInstrumentation::getInstance().initialize();
}

// The report also ends debug mode, so debug set by profileEnable lasts until the next report.
void profileReport(int) {
    WSPPEInstrumentation& profile = WSPPEInstrumentation::getInstance();
    profile.printReport();
    if (profile.isDebug()) {
        profile.setDebug(false);
    }
}

// Zero turns profiling off and any other value turns it on; -1 turns on both profiling and debug.
// Collected times are kept either way.
void profileEnable(int value) {
    WSPPEInstrumentation& profile = WSPPEInstrumentation::getInstance();
    profile.setEnabled(value != 0);
    if (value == -1) {
        profile.setDebug(true);
    }
}

void profileResults(int, oxArray** plhs, int, oxArray**) {
    plhs[0] = WSPPEInstrumentation::getInstance().getResults();
}

}  // namespace detail
}  // namespace services::system_events
