#pragma once

#include <cstddef>

#include <platform/api.hpp>

// The number of processor cores the process may use for computation: the
// physical cores among the processors assigned to it. At least 1.
KQ_PLATFORM_API std::size_t utGetNumAllCores();
