/*
 * Keeps one interrupt request for the process and an enable mode for each thread. The two are
 * independent: polling or taking a request here does not consult the mode. A request stays until a
 * throwing poll or a handler takes it, or until it is withdrawn.
 */
#include <ut/interrupt.hpp>

namespace Dunmarrow::System {
InterruptException::~InterruptException() = default;
const char* InterruptException::what() const noexcept {
    return "Operation terminated by user.";
}
}  // namespace Dunmarrow::System

namespace {
thread_local utInterruptMode::Mode tMode = utInterruptMode::off;
}  // namespace

const std::shared_ptr<InterruptStateData>& utGetInterruptState() {
    static const std::shared_ptr<InterruptStateData> state = std::make_shared<InterruptStateData>();
    return state;
}

std::shared_ptr<InterruptStateData> utGetInterruptStateData() {
    return utGetInterruptState();
}

void utInterruptState::ThrowIfInterruptPending(const std::shared_ptr<InterruptStateData>& state) {
    InterruptStateData& data = state ? *state : *utGetInterruptState();
    // Reads and clears in one step, so when two threads poll at once, only one of them throws for
    // a request.
    if (data.pending.exchange(false, std::memory_order_acq_rel)) {
        throw utInterruptException();
    }
}

void utInterruptState::ThrowIfInterruptPending() {
    ThrowIfInterruptPending(nullptr);
}

bool utInterruptState::IsInterruptPending(const std::shared_ptr<InterruptStateData>& state) {
    const InterruptStateData& data = state ? *state : *utGetInterruptState();
    return data.pending.load(std::memory_order_acquire);
}

void utInterruptState::SetInterruptPending(bool pending) {
    utSetInterruptPending(pending);
}

utInterruptMode::utInterruptMode(Mode mode) : fPrevious(tMode) {
    tMode = mode;
}

// Nested guards must end in reverse order on the thread that made them: from off, an outer guard
// sets on and an inner one off; the inner then restores on, the outer off.
utInterruptMode::~utInterruptMode() {
    tMode = fPrevious;
}

utInterruptMode::Mode utInterruptMode::current() {
    return tMode;
}

bool utIsInterruptPending() noexcept {
    return utGetInterruptState()->pending.load(std::memory_order_acquire);
}

void utSetInterruptPending(bool pending) noexcept {
    utGetInterruptState()->pending.store(pending, std::memory_order_release);
}

bool utIsInterruptEnabled() noexcept {
    return tMode == utInterruptMode::on;
}

void utSetInterruptEnabled(bool enabled) noexcept {
    tMode = enabled ? utInterruptMode::on : utInterruptMode::off;
}

bool utHandlePendingInterrupt() noexcept {
    return utGetInterruptState()->pending.exchange(false, std::memory_order_acq_rel);
}
