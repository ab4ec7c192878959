#include <ut/interrupt.hpp>

#include <atomic>

namespace {
std::atomic<bool> gPending{false};
}  // namespace

bool utIsInterruptPending() noexcept {
    return gPending.load(std::memory_order_acquire);
}

void utSetInterruptPending(bool pending) noexcept {
    gPending.store(pending, std::memory_order_release);
}

namespace Dunmarrow::System {
InterruptException::~InterruptException() = default;
const char* InterruptException::what() const noexcept {
    return "Operation terminated by user.";
}
}  // namespace Dunmarrow::System
