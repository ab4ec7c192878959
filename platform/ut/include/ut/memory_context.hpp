#pragma once

#include <platform/api.hpp>

// A memory context of the utility library. This port has one allocator, so
// the context selects nothing; functions that take one accept and ignore it.
struct _memory_context;

// The calling thread's memory context (never null).
KQ_PLATFORM_API _memory_context* utGetMemoryContext();
