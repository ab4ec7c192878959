// The utility library's heap.

#include <ut/malloc.hpp>

#include <cstddef>
#include <cstdint>

#include <gtest/gtest.h>

TEST(UtHeap, EmptyRequestsGetDistinctBlocks) {
    void* a = utMalloc(0);
    // Neither block is freed before the comparison, since a heap may hand a freed address out
    // again and make two equal pointers legitimate.
    void* b = utMalloc(0);
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    EXPECT_NE(a, b);
    void* c = utMalloc(24);
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(c) % alignof(std::max_align_t), 0u);
    utFree(a);
    utFree(b);
    utFree(c);
    utFree(nullptr);
}
