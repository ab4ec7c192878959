#pragma once

#include <platform/api.hpp>

// printf to the process's standard output, flushed at once so that it keeps
// its place among the other writers of the stream. Returns what vprintf does.
KQ_PLATFORM_API int utPrintf(const char* format, ...) __attribute__((format(printf, 1, 2)));
