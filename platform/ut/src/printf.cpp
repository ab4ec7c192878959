/*
 * Prints to stdout and flushes at once, returning vprintf's own result, negative on failure.
 */
#include <ut/printf.hpp>

#include <cstdarg>
#include <cstdio>

int utPrintf(const char* format, ...) {
    std::va_list args;
    va_start(args, format);
    const int n = std::vprintf(format, args);
    va_end(args);
    std::fflush(stdout);
    return n;
}
