#include <ut/malloc.hpp>

#include <cstdlib>

void* utMalloc(std::size_t size) noexcept {
    // malloc(0) may answer null, which callers would take for a failure.
    return std::malloc(size == 0 ? 1 : size);
}

void utFree(void* block) noexcept {
    std::free(block);
}
