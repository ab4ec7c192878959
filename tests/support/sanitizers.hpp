#pragma once

// Whether a sanitizer's allocator serves this program. Those allocators
// report an impossible request (SIZE_MAX bytes) as a fault and end the
// program instead of failing it, so tests of such requests skip them.

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__) || defined(__SANITIZE_HWADDRESS__)
#define KQ_TEST_SANITIZER_ALLOCATOR 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer) || \
    __has_feature(memory_sanitizer) || __has_feature(hwaddress_sanitizer)
#define KQ_TEST_SANITIZER_ALLOCATOR 1
#endif
#endif

namespace testsupport {

#if defined(KQ_TEST_SANITIZER_ALLOCATOR)
inline constexpr bool kSanitizerAllocator = true;
#else
inline constexpr bool kSanitizerAllocator = false;
#endif

}  // namespace testsupport
