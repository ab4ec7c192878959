#pragma once

#include <platform/api.hpp>

// The platform utility library: the interpreter ("signal") thread.

// Whether the calling thread is the registered interpreter thread.
KQ_PLATFORM_API bool utIsSignalThread();
// Registers the calling thread as the interpreter thread (hosts and tests).
KQ_PLATFORM_API void utSetSignalThread();
// Forgets the registered interpreter thread.
KQ_PLATFORM_API void utClearSignalThread();
