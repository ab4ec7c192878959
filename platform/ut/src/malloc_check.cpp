/*
 * Turns a null result of utMalloc into std::bad_alloc, so callers get a usable block or an
 * exception.
 */
#include <ut/malloc_check.hpp>

#include <new>

#include <ut/malloc.hpp>

void* utMallocWithCheck(std::size_t size) {
    void* block = utMalloc(size);
    if (!block) {
        throw std::bad_alloc();
    }
    return block;
}
