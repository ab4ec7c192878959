#include <services/io/streams/KeyPressEvent.hpp>

#include <mutex>
#include <utility>

#include <boost/none.hpp>

#include <foundation/msg_svc/eventmgr/EventMgr.hpp>
#include <ovutil/eventmgr/EventMgrAccess.hpp>

#include "services/common/per_machine.hpp"

namespace services::io {

namespace {

namespace eventmgr = foundation::msg_svc::eventmgr;

constexpr int kKeyPressDelivery = 0;
constexpr char kReturnKey = 13;

// The current key-press callback and the mutex that guards it. Never
// destroyed, so guards ending on threads that outlive static destruction
// still find them.
struct KeyPressState {
    std::mutex mutex;
    std::function<void(char)> current;
};

KeyPressState& keyPressState() {
    static KeyPressState* state = new KeyPressState;
    return *state;
}

// Hands each key to the current callback, called with the mutex released so
// that it may make or end guards itself.
void onKeyPress(const KeyPressEvent& event) {
    KeyPressState& state = keyPressState();
    std::function<void(char)> callback;
    {
        std::lock_guard lock(state.mutex);
        callback = state.current;
    }
    if (callback) {
        callback(event.getchar());
    }
}

// The process-wide subscription of onKeyPress, kept in the process scope of
// the store; made by the first guard and never removed before the process ends.
class KeyPressSubscriptionGuard {
  public:
    KeyPressSubscriptionGuard()
        : fConnection(eventmgr::subscribe<KeyPressEvent>(
              *ovutil::eventmgr::createLocalEventMgr(boost::none), &onKeyPress)) {}
    KeyPressSubscriptionGuard(const KeyPressSubscriptionGuard&) = delete;
    KeyPressSubscriptionGuard& operator=(const KeyPressSubscriptionGuard&) = delete;

  private:
    eventmgr::ScopedConnection fConnection;
};

void ensureSubscription() {
    // When two threads race, the store keeps the first and the other one is
    // destroyed, which ends its connection.
    services::common::perMachine<KeyPressSubscriptionGuard, services::common::ProcessScope>();
}

// Makes `callback` current and returns the callback it displaced.
std::function<void(char)> exchangeCurrent(std::function<void(char)> callback) {
    KeyPressState& state = keyPressState();
    std::lock_guard lock(state.mutex);
    std::swap(callback, state.current);
    return callback;
}

}  // namespace

KeyPressEvent::KeyPressEvent(char ch)
    : BaseEvent(boost::make_shared<eventmgr::DerivedTypeInformation<KeyPressEvent>>()), ch_(ch) {}

KeyPressEvent::KeyPressEvent(const KeyPressEvent& other) = default;
KeyPressEvent::~KeyPressEvent() = default;

KeyPressEvent* KeyPressEvent::clone() const {
    return new KeyPressEvent(*this);
}
bool KeyPressEvent::canBeSerialized() const {
    return true;
}

KeyPressCallbackGuard::KeyPressCallbackGuard(std::function<void(char)> callback)
    : fSaved(exchangeCurrent(std::move(callback))) {
    try {
        ensureSubscription();
    } catch (...) {
        // Leave the callback as it was before this guard.
        exchangeCurrent(std::move(*fSaved));
        throw;
    }
}

KeyPressCallbackGuard::~KeyPressCallbackGuard() {
    if (fSaved) {
        // The displaced callback is destroyed here, with the mutex released.
        exchangeCurrent(std::move(*fSaved));
    }
}

KeyPressCallbackGuard::KeyPressCallbackGuard(KeyPressCallbackGuard&& other) noexcept
    : fSaved(std::exchange(other.fSaved, std::nullopt)) {}

KeyPressCallbackGuard& KeyPressCallbackGuard::operator=(KeyPressCallbackGuard&& other) noexcept {
    if (this != &other) {
        fSaved = std::exchange(other.fSaved, std::nullopt);
    }
    return *this;
}

bool rawModeCharHandler(int ch) {
    char key = static_cast<char>(ch & 0xFF);
    if (key == '\n' || key == '\r') {
        key = kReturnKey;
    }
    eventmgr::publish<KeyPressEvent>(*ovutil::eventmgr::createLocalEventMgr(boost::none),
                                     kKeyPressDelivery, key);
    return true;
}

bool waitingForSingleCharacterInput() {
    KeyPressState& state = keyPressState();
    std::lock_guard lock(state.mutex);
    return static_cast<bool>(state.current);
}

}  // namespace services::io
