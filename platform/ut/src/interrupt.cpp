#include <ut/interrupt.hpp>

const char* utInterruptException::what() const noexcept {
    return "Operation terminated by user.";
}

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

bool utIsInterruptPending() {
    return utGetInterruptState()->pending.load(std::memory_order_acquire);
}

void utSetInterruptPending(bool pending) {
    utGetInterruptState()->pending.store(pending, std::memory_order_release);
}
