#pragma once

#include <cstddef>

#include <platform/api.hpp>

// utMalloc that never answers null: throws std::bad_alloc instead. Give the
// block back with utFree.
KQ_PLATFORM_API void* utMallocWithCheck(std::size_t size);
