// The memory manager's features and the aligned heap.

#include <foundation/core/memory/memmgr.hpp>

#include <cstddef>
#include <cstdint>
#include <set>
#include <stdexcept>
#include <string>

#include <gtest/gtest.h>

namespace mem = foundation::core::mem;

// Just one of the two features is on, chosen when the program is built: under the address
// sanitizer its own heap serves the process. The value 7 belongs to neither feature and must be
// refused.
TEST(MemoryManager, ReportsWhichHeapServesThisProcess) {
    const auto kinds = mem::manager::get_feature_types();
    ASSERT_EQ(kinds.size(), 2u);
    const auto& system = mem::manager::get_feature(kinds[0]);
    const auto& sanitizer = mem::manager::get_feature(kinds[1]);
    EXPECT_EQ(system.name(), "system_heap");
    EXPECT_EQ(sanitizer.name(), "sanitizer_heap");
#if defined(__SANITIZE_ADDRESS__)
    EXPECT_FALSE(system);
    EXPECT_TRUE(sanitizer);
#else
    EXPECT_TRUE(system);
    EXPECT_FALSE(sanitizer);
#endif
    EXPECT_THROW(mem::manager::get_feature(static_cast<mem::manager::feature::type>(7)),
                 std::invalid_argument);
}

TEST(AlignedHeap, HandsOutBlocksAtItsAlignment) {
    auto& heap = mem::aligned_heap::instance();
    EXPECT_EQ(&heap, &mem::aligned_heap::instance());
    const std::uint64_t alignment = heap.alignment();
    EXPECT_GE(alignment, alignof(std::max_align_t));
    // A power of two shares no bit with the number below it: 16 & 15 is 0, but 24 & 23 is 16.
    EXPECT_EQ(alignment & (alignment - 1), 0u) << alignment;

    std::set<void*> blocks;
    // Size 0 comes twice, since each empty request must get a block of its own.
    for (std::size_t size : {std::size_t(0), std::size_t(0), std::size_t(1), std::size_t(alignment),
                             std::size_t(alignment + 1), std::size_t(1000)}) {
        void* block = heap.allocate(size);
        ASSERT_NE(block, nullptr);
        EXPECT_EQ(reinterpret_cast<std::uintptr_t>(block) % alignment, 0u) << size;
        EXPECT_TRUE(blocks.insert(block).second) << "size " << size << " reused a live block";
    }
    // Freed only now, so that all blocks are live together and no address may come up twice.
    for (void* block : blocks) {
        heap.deallocate(block);
    }
    heap.deallocate(nullptr);
    // Rounding this size up to the alignment would wrap to a small number, so it must fail
    // instead.
    EXPECT_THROW(heap.allocate(SIZE_MAX), std::bad_alloc);
}
