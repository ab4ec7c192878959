#pragma once

// A line to be echoed in the command window, published on the active event
// manager by components outside this library, and the per-machine subscriber
// that writes each such line to the command window's UTF-16 output while its
// echo flag is on (the output stream keeps the flag in step with whether its
// top sink wants echo).

#include <atomic>
#include <string>
#include <string_view>

#include <foundation/msg_svc/eventmgr/BaseEvent.hpp>
#include <services/io/streams/event_archives.hpp>
#include <foundation/msg_svc/eventmgr/EventMgr.hpp>
#include <services/export.hpp>

namespace foundation::usm {
class VmContext;  // foundation/usm/Detail.hpp
}  // namespace foundation::usm

namespace services::io {

class SERVICES_API EchoEvent : public foundation::msg_svc::eventmgr::BaseEvent {
  public:
    explicit EchoEvent(const std::u16string& line);
    EchoEvent();
    ~EchoEvent() override;

    foundation::msg_svc::eventmgr::BaseEvent* clone() const override;

    // The line exactly as published (no line end added or removed).
    std::u16string getLineContent() const { return lineContent; }

    static std::u16string_view eventTypeName() noexcept { return u"services::io::EchoEvent"; }

  protected:
    EchoEvent(const EchoEvent& other);

  private:
    // Archives (event_archives.cpp).
    friend class boost::serialization::access;
    // Defined, and instantiated for the eight archive kinds, there.
    template <class Archive>
    void serialize(Archive& archive, unsigned int version);

    std::u16string lineContent;
};

// One per virtual machine. Subscribes to echo events on the event manager
// that is active when it is made; made while none is active, it never echoes.
// Events are delivered on the publishing thread: an event delivered while
// another virtual machine is current there is that machine's to echo, so the
// subscriber of this machine leaves it alone (with several machines on one
// manager a line is echoed once, not once per machine).
class SERVICES_API EchoEventSubscriber {
  public:
    EchoEventSubscriber();
    ~EchoEventSubscriber();

    EchoEventSubscriber(const EchoEventSubscriber&) = delete;
    EchoEventSubscriber& operator=(const EchoEventSubscriber&) = delete;

    // Writes the line to a fresh services::io::uout while echoing is on.
    void operator()(const EchoEvent& event) const;

    void activate();
    void deactivate();

  private:
    std::atomic<bool> fEcho{false};
    // The machine whose store holds this subscriber (null when made outside one).
    const foundation::usm::VmContext* fOwner;
    // Declared last: ended first, so no delivery runs once the flag is gone.
    foundation::msg_svc::eventmgr::ScopedConnection fConnection;
};

}  // namespace services::io
