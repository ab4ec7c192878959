/*
 * Defines an event that carries one line of UTF-16 text, and the subscriber that writes such lines
 * to uout. OVStream::updateEcho switches the subscriber on and off as sinks are pushed and popped.
 */
#include <services/io/streams/EchoEvent.hpp>

#include <services/io/streams/uout.hpp>
#include <ovutil/eventmgr/EventMgrAccess.hpp>

#include "services/common/per_machine.hpp"

namespace services::io {

namespace eventmgr = foundation::msg_svc::eventmgr;

EchoEvent::EchoEvent(const std::u16string& line)
    : BaseEvent(boost::make_shared<eventmgr::DerivedTypeInformation<EchoEvent>>()),
      lineContent(line) {}

EchoEvent::EchoEvent() : EchoEvent(std::u16string()) {}

EchoEvent::EchoEvent(const EchoEvent& other) = default;
EchoEvent::~EchoEvent() = default;

eventmgr::BaseEvent* EchoEvent::clone() const {
    return new EchoEvent(*this);
}

EchoEventSubscriber::EchoEventSubscriber() : fOwner(services::common::currentMachine()) {
    // Without an active event manager the subscriber stays unconnected for good, as nothing here
    // subscribes later.
    auto active = ovutil::eventmgr::getActiveEventMgr();
    if (!active) {
        return;
    }
    fConnection.assign(eventmgr::subscribe<const EchoEvent>(
        **active, [this](const EchoEvent& event) { (*this)(event); }));
}

EchoEventSubscriber::~EchoEventSubscriber() {
    // The subscribed lambda holds this, so the connection must end before the members go.
    fConnection.disconnect();
}

void EchoEventSubscriber::operator()(const EchoEvent& event) const {
    if (!fEcho.load()) {
        return;
    }
    const services::common::Machine* current = services::common::currentMachine();
    // Drops lines only when both machines are known and differ; if either is null, the line is
    // written.
    if (fOwner && current && current != fOwner) {
        return;
    }
    uout out;
    out << event.getLineContent();
}

void EchoEventSubscriber::activate() {
    fEcho.exchange(true);
}
void EchoEventSubscriber::deactivate() {
    fEcho.exchange(false);
}

}  // namespace services::io
