#pragma once

// The computational thread count: how many threads the parallel numeric work
// may use, whether it is multithreaded at all, and the hand-over of that
// decision to the oneTBB scheduler and to a math library the host registers.
// Nothing in the library calls the setters: the host calls
// computationalThreadsInit once at start-up and registers the builtins.

#include <cstddef>

#include <ox/ox.hpp>
#include <services/export.hpp>

namespace services::threading {

// Told whether multithreading is on and the thread count (the largest
// size_t when it is off). Called on the interpreter thread only, with no lock
// of this library held.
using MathLibraryCallback = void (*)(bool enabled, std::size_t threads);

// Applies the count from now on; with false also switches multithreading off
// (for good) and sets the count to 1.
SERVICES_API void computationalThreadsInit(bool multithread);
// Sets the count (at most 512; 0 counts as 1). Applied once initialized.
SERVICES_API void setNumComputationalThreads(std::size_t n);
SERVICES_API std::size_t getNumComputationalThreads();
SERVICES_API std::size_t getMaxNumComputationalThreads();  // 512
SERVICES_API std::size_t getNumProcessors();               // utGetNumAllCores()
// The default rule evaluated afresh (processor and environment), unclamped.
SERVICES_API std::size_t getDefaultNumberOfComputationalThreads();
SERVICES_API bool isORVANEThreadingEnabled();
SERVICES_API bool isMathLibraryThreadingEnabled();
// Stores the math library's callback. True when it will hear of the next
// application: no state yet, or the state is not initialized.
SERVICES_API bool setMathLibraryCallback(MathLibraryCallback callback);

// Builtins for the host to register.
// [count, mathLibraryEnabled] = f() or f(n): reads, or sets (0: all cores).
SERVICES_API void feature_num_threads(int nlhs, oxArray** plhs, int nrhs, oxArray** prhs);
// 512.
SERVICES_API void feature_max_threads(int nlhs, oxArray** plhs, int nrhs, oxArray** prhs);
// The number of cores; with no output requested also prints a report of the
// processor's cores to the standard output.
SERVICES_API void feature_num_cores(int nlhs, oxArray** plhs, int nrhs, oxArray** prhs);

}  // namespace services::threading
