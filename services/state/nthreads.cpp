// The computational thread count as the host and the builtins see it; the
// policy itself is ThreadingState.

#include <services/state/nthreads.hpp>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <memory>
#include <new>
#include <string>
#include <utility>

#include <ox/matrix.hpp>
#include <services/state/modes.hpp>
#include <ut/cores.hpp>
#include <ut/ut.hpp>

#include "services/common/per_machine.hpp"
#include "services/common/user_error.hpp"
#include "services/state/feature_table.hpp"
#include "services/state/ThreadingState.hpp"
#include "services/state/core_topology.hpp"
#include "services/state/nthreads_errors.hpp"

namespace services::threading {

namespace {

ThreadingState& state() {
    return threadingState();
}

// Turns a failed allocation into an exception, so the callers below never have to test for a null
// array.
matrix::array_ptr doubleScalar(double value) {
    matrix::array_ptr result(oxCreateDoubleScalar(value));
    if (!result) {
        throw std::bad_alloc();
    }
    return result;
}

}  // namespace

void computationalThreadsInit(bool multithread) {
    state().initialize(multithread);
}

void setNumComputationalThreads(std::size_t n) {
    state().setNumThreads(n);
}

std::size_t getNumComputationalThreads() {
    return state().numThreads();
}

std::size_t getMaxNumComputationalThreads() {
    return kMaxThreads;
}

std::size_t getNumProcessors() {
    return utGetNumAllCores();
}

// Takes only the count from the computed default and does not go through state(), so asking has no
// need of a threading state set up beforehand.
std::size_t getDefaultNumberOfComputationalThreads() {
    return computeDefaultThreading().count;
}

bool isORVANEThreadingEnabled() {
    return state().useMultithread();
}

bool isMathLibraryThreadingEnabled() {
    return state().hasMathLibraryCallback();
}

// The callback is recorded as pending before anything else, so one given early is not lost.
// Without a process-scope machine the state is not touched and the result is true; otherwise the
// state decides whether it accepts the callback.
bool setMathLibraryCallback(MathLibraryCallback callback) {
    setPendingMathLibraryCallback(callback);
    if (!services::common::hasMachine<services::common::ProcessScope>()) {
        return true;
    }
    return state().setMathLibraryCallback(callback);
}

namespace {

// A refused count as the user gave it (truncated toward zero), not the int it
// saturates to; only a value beyond the 64-bit range is named by its limit.
std::int64_t givenCount(const oxArray* value) {
    const double whole = std::trunc(oxGetScalar(value));
    // A count of -3000000000 is reported as such, and -3.7 as -3. Exactly -2^63 fails this strict
    // test too, but the limit returned is that same number. The upper end needs no test because
    // the only caller comes here after reading a negative count.
    if (!(whole > -9223372036854775808.0)) {  // NaN included
        return std::numeric_limits<std::int64_t>::min();
    }
    return static_cast<std::int64_t>(whole);
}

}  // namespace

// With an input, sets the thread count; in either case returns the count now in force and, if
// asked, whether a math library callback is present. Every refusal comes before the change, so a
// failed call leaves the count as it was.
void feature_num_threads(int nlhs, oxArray** plhs, int nrhs, oxArray** prhs) {
    services::state::detail::checkBuiltinArgs(nlhs, 2, nrhs, 0, 1);
    ThreadingState& threading = state();
    if (nrhs == 1) {
        // Asked only when a count is given, so reading the current value still works in tasks
        // mode.
        if (svIsTasksMode()) {
            services::detail::throwUserError(ORVANE::Multicore::CannotChangeNumThreadsHere());
        }
        if (!threading.useMultithread()) {
            services::detail::throwUserError(ORVANE::Multicore::MultithreadingDisabled());
        }
        const int requested = matrix::detail::noninlined::ox_array_api::oxGetScalarInt(prhs[0]);
        if (requested < 0) {
            services::detail::throwUserError(
                ORVANE::Multicore::IllegalNumComputationalThreads(givenCount(prhs[0])));
        }
        // Zero asks for as many threads as utGetNumAllCores reports; the cast is sound because
        // negative counts have already been refused.
        threading.setNumThreads(requested == 0 ? utGetNumAllCores()
                                               : static_cast<std::size_t>(requested));
    }
    // Read back after the change, so the output is the new count and not the previous one.
    matrix::array_ptr count = doubleScalar(static_cast<double>(threading.numThreads()));
    // Both arrays are built before either slot is filled, so running out of memory here leaves the
    // outputs untouched.
    matrix::array_ptr mathLibrary;
    if (nlhs >= 2) {
        mathLibrary = doubleScalar(threading.hasMathLibraryCallback() ? 1.0 : 0.0);
    }
    plhs[0] = matrix::to_orvane(std::move(count));
    if (mathLibrary) {
        plhs[1] = matrix::to_orvane(std::move(mathLibrary));
    }
}

void feature_max_threads(int nlhs, oxArray** plhs, int nrhs, oxArray** /*prhs*/) {
    services::state::detail::checkBuiltinArgs(nlhs, 1, nrhs, 0, 0);
    plhs[0] = matrix::to_orvane(doubleScalar(static_cast<double>(kMaxThreads)));
}

void feature_num_cores(int nlhs, oxArray** plhs, int nrhs, oxArray** /*prhs*/) {
    services::state::detail::checkBuiltinArgs(nlhs, 1, nrhs, 0, 0);
    // Created before any printing, so a failed allocation leaves no report behind.
    matrix::array_ptr cores = doubleScalar(static_cast<double>(utGetNumAllCores()));
    // Called without an output, the command prints the core report as well; the count is still
    // returned below.
    if (nlhs == 0) {
        detail::printCoreReport();
    }
    plhs[0] = matrix::to_orvane(std::move(cores));
}

}  // namespace services::threading
