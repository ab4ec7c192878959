#pragma once

#include <platform/api.hpp>

// The machine's floating-point format: 0 IEEE 754 little-endian (this port),
// 1 IEEE 754 with the 32-bit halves of a double exchanged, 5 none of the
// known formats. Tests may override the answer.
KQ_PLATFORM_API int utGetFormatType();
// For tests: the answer utGetFormatType gives from now on (-1 restores the
// machine's own).
KQ_PLATFORM_API void utSetFormatTypeForTest(int type);
