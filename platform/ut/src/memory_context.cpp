/*
 * Hands out one process-wide context object, created on the first call and never null.
 */
#include <ut/memory_context.hpp>

struct _memory_context {};

_memory_context* utGetMemoryContext() {
    static _memory_context context;
    return &context;
}
