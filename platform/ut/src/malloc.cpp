#include <ut/malloc.hpp>

#include <cstdlib>
#include <cstring>

void* utMalloc(std::size_t size) noexcept {
    // malloc(0) may answer null, which callers would take for a failure.
    return std::malloc(size == 0 ? 1 : size);
}

void utFree(void* block) noexcept {
    std::free(block);
}

char* utStrdup(const char* text) noexcept {
    const char* source = text ? text : "";
    const std::size_t size = std::strlen(source) + 1;
    char* copy = static_cast<char*>(utMalloc(size));
    if (copy) {
        std::memcpy(copy, source, size);
    }
    return copy;
}
