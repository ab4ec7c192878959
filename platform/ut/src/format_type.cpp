/*
 * Answers the floating-point format from the byte order known at compile time, unless an override
 * of 0 or more is stored.
 */
#include <ut/format_type.hpp>

#include <atomic>
#include <bit>

namespace {
std::atomic<int> overridden{-1};
}

int utGetFormatType() {
    const int type = overridden.load(std::memory_order_relaxed);
    if (type >= 0) {
        return type;
    }
    return std::endian::native == std::endian::little ? 0 : 5;
}

void utSetFormatTypeForTest(int type) {
    overridden.store(type, std::memory_order_relaxed);
}
