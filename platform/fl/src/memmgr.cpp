/*
 * Reports which heap serves this build and hands out blocks aligned to the data-cache line. Both
 * features derive from one compile-time constant, so exactly one of them is on. The aligned heap
 * fixes its alignment at construction, and allocate rounds sizes by it.
 */
#include "foundation/core/memory/memmgr.hpp"

#include <unistd.h>

#include <cstdlib>
#include <new>
#include <stdexcept>

namespace foundation::core::mem {

namespace {

// Whether this build's allocations go through the address sanitizer.
constexpr bool kSanitizedHeap =
#if defined(__SANITIZE_ADDRESS__)
    true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
    // Nested in its own #if, since a preprocessor without __has_feature could not parse the test
    // on the line above.
    true;
#else
    false;
#endif
#else
    false;
#endif

class named_feature final : public manager::feature {
  public:
    named_feature(const char* name, bool on) noexcept : feature(on), fName(name) {}
    std::string name() const override { return fName; }

  private:
    // Not owned: the name must outlive the feature, as the literals below do.
    const char* fName;
};

const named_feature& systemHeap() {
    // Never deleted, so references stay valid even while other static objects are being destroyed
    // at exit.
    static const named_feature* const f = new named_feature("system_heap", !kSanitizedHeap);
    return *f;
}

const named_feature& sanitizerHeap() {
    static const named_feature* const f = new named_feature("sanitizer_heap", kSanitizedHeap);
    return *f;
}

bool isPowerOfTwo(long value) {
    // A power of two shares no bit with its predecessor: 64 & 63 is 0, but 48 & 47 is 32.
    return value > 0 && (value & (value - 1)) == 0;
}

std::size_t cacheLineAlignment() {
    constexpr std::size_t fallback = 64;  // the line of x86-64 and of most 64-bit ARM cores
    long line = -1;
#ifdef _SC_LEVEL1_DCACHE_LINESIZE
    line = sysconf(_SC_LEVEL1_DCACHE_LINESIZE);
#endif
    // The system may answer 0 or -1 when it does not know the line size; such values take the
    // fallback.
    std::size_t alignment =
        isPowerOfTwo(line) && line <= 4096 ? static_cast<std::size_t>(line) : fallback;
    if (alignment < alignof(std::max_align_t)) {
        alignment = alignof(std::max_align_t);
    }
    return alignment;
}

// Exists because the base constructor is protected, so instance() needs a derived class to create.
class process_aligned_heap final : public aligned_heap {};

}  // namespace

manager::feature::~feature() = default;

std::vector<manager::feature::type> manager::get_feature_types() {
    return {feature::system_heap, feature::sanitizer_heap};
}

const manager::feature& manager::get_feature(feature::type kind) {
    switch (kind) {
        case feature::system_heap:
            return systemHeap();
        case feature::sanitizer_heap:
            return sanitizerHeap();
    }
    // Reached only by a number cast to the enum; a new kind needs a case above and an entry in
    // get_feature_types.
    throw std::invalid_argument("unknown memory manager feature " +
                                std::to_string(static_cast<int>(kind)));
}

aligned_heap::aligned_heap() : fAlignment(cacheLineAlignment()) {}

aligned_heap::~aligned_heap() = default;

aligned_heap& aligned_heap::instance() {
    static aligned_heap* const heap = new process_aligned_heap;
    return *heap;
}

std::uint64_t aligned_heap::alignment() const noexcept {
    return fAlignment;
}

void* aligned_heap::allocate(std::size_t size) {
    // aligned_alloc wants a multiple of the alignment.
    if (size > SIZE_MAX - fAlignment) {
        // Without this check the rounding below could wrap around and yield a block far too small.
        throw std::bad_alloc();
    }
    // With an alignment of 64, 100 becomes 163 / 64 * 64 = 128. Size 0 takes one full unit, so it
    // still gets a block of its own.
    const std::size_t rounded =
        size == 0 ? fAlignment : (size + fAlignment - 1) / fAlignment * fAlignment;
    void* block = std::aligned_alloc(fAlignment, rounded);
    if (!block) {
        throw std::bad_alloc();
    }
    return block;
}

void aligned_heap::deallocate(void* block) noexcept {
    std::free(block);
}

}  // namespace foundation::core::mem
