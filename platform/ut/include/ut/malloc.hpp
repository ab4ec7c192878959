#pragma once

#include <cstddef>

#include <platform/api.hpp>

// The platform utility library's heap.

// A block of at least `size` bytes, suitably aligned for any object; a
// distinct block for 0. Null when there is no memory.
KQ_PLATFORM_API void* utMalloc(std::size_t size) noexcept;
// Gives back a block of utMalloc; null is ignored.
KQ_PLATFORM_API void utFree(void* block) noexcept;
