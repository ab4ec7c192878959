#pragma once

// Counts the calling thread's heap allocations through a replaced global
// operator new. Include it in exactly one source of a test program: the
// replacement is the whole program's, so such tests are a program of their
// own.

#include <cstdlib>
#include <new>

namespace testsupport {

inline thread_local long long tAllocations = 0;

}  // namespace testsupport

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
void* operator new(std::size_t size) {
    ++testsupport::tAllocations;
    if (void* p = std::malloc(size ? size : 1)) {
        return p;
    }
    throw std::bad_alloc();
}
void operator delete(void* p) noexcept {
    std::free(p);
}
void operator delete(void* p, std::size_t) noexcept {
    std::free(p);
}
#pragma GCC diagnostic pop
