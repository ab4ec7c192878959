#pragma once

#include <cstddef>

#include <platform/api.hpp>

// The platform utility library's heap.

// A block of at least `size` bytes, suitably aligned for any object; a
// distinct block for 0. Null when there is no memory.
KQ_PLATFORM_API void* utMalloc(std::size_t size) noexcept;
// Gives back a block of utMalloc; null is ignored.
KQ_PLATFORM_API void utFree(void* block) noexcept;

// A utMalloc copy of the NUL-terminated text (null gives a copy of the empty
// text); null when there is no memory. Free it with utFree.
KQ_PLATFORM_API char* utStrdup(const char* text) noexcept;
