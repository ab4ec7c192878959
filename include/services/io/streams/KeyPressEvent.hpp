#pragma once

// Key presses travel over the event bus: the raw-mode character handler
// publishes a KeyPressEvent on the local event manager, and one process-wide
// subscription hands the key to the current key-press callback. Code that
// waits for a single key installs its callback for a scope with a
// KeyPressCallbackGuard. There is one current callback per process.

#include <functional>
#include <optional>
#include <string_view>

#include <foundation/msg_svc/eventmgr/BaseEvent.hpp>
#include <services/io/streams/event_archives.hpp>
#include <services/export.hpp>

namespace services::io {

class SERVICES_API KeyPressEvent : public foundation::msg_svc::eventmgr::BaseEvent {
  public:
    explicit KeyPressEvent(char ch);
    KeyPressEvent(const KeyPressEvent& other);
    ~KeyPressEvent() override;

    KeyPressEvent* clone() const override;
    bool canBeSerialized() const override;  // true

    char getchar() const { return ch_; }

    static std::u16string_view eventTypeName() noexcept { return u"services::io::KeyPressEvent"; }

  private:
    // Archives (event_archives.cpp): an event restored through a pointer is
    // built with the default constructor (ch_ 0), then read.
    friend class boost::serialization::access;
    KeyPressEvent();
    // Defined, and instantiated for the eight archive kinds, there.
    template <class Archive>
    void serialize(Archive& archive, unsigned int version);

    char ch_;
};

// Makes `callback` the current key-press callback for the guard's life (an
// empty one means nobody waits for a key) and, at its end, reinstalls the
// callback that was current when the guard was made. Guards nest. A guard
// that was moved from leaves the current callback alone at its end.
class SERVICES_API KeyPressCallbackGuard {
  public:
    explicit KeyPressCallbackGuard(std::function<void(char)> callback);
    ~KeyPressCallbackGuard();

    KeyPressCallbackGuard(const KeyPressCallbackGuard&) = delete;
    KeyPressCallbackGuard& operator=(const KeyPressCallbackGuard&) = delete;

    // The target takes over the source's duty to reinstall; the assignment
    // drops the target's own saved callback without reinstalling it.
    KeyPressCallbackGuard(KeyPressCallbackGuard&& other) noexcept;
    KeyPressCallbackGuard& operator=(KeyPressCallbackGuard&& other) noexcept;

  private:
    // The callback to reinstall; none once moved from.
    std::optional<std::function<void(char)>> fSaved;
};

// Publishes the key press `ch` (its low byte; '\n' and '\r' both become 13)
// on the local event manager. Returns true.
SERVICES_API bool rawModeCharHandler(int ch);

// Whether a key-press callback is current at this moment.
SERVICES_API bool waitingForSingleCharacterInput();

}  // namespace services::io
