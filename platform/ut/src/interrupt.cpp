#include <ut/interrupt.hpp>

namespace Dunmarrow::System {
InterruptException::~InterruptException() = default;
const char* InterruptException::what() const noexcept {
    return "Operation terminated by user.";
}
}  // namespace Dunmarrow::System

const std::shared_ptr<InterruptStateData>& utGetInterruptState() {
    static const std::shared_ptr<InterruptStateData> state = std::make_shared<InterruptStateData>();
    return state;
}

void utInterruptState::ThrowIfInterruptPending(const std::shared_ptr<InterruptStateData>& state) {
    InterruptStateData& data = state ? *state : *utGetInterruptState();
    if (data.pending.exchange(false, std::memory_order_acq_rel)) {
        throw utInterruptException();
    }
}

void utInterruptState::ThrowIfInterruptPending() {
    ThrowIfInterruptPending(nullptr);
}

bool utIsInterruptPending() noexcept {
    return utGetInterruptState()->pending.load(std::memory_order_acquire);
}

void utSetInterruptPending(bool pending) noexcept {
    utGetInterruptState()->pending.store(pending, std::memory_order_release);
}
