/*
 * Defines an event that carries an InputRequester to its handler; the constructor hands BaseEvent
 * type information made for this class, and clone returns a new copy that the caller must free.
 */
#include <ovutil/utils/InputRequestEvent.hpp>

namespace ovutil::utils {

using foundation::msg_svc::eventmgr::BaseEvent;
using foundation::msg_svc::eventmgr::DerivedTypeInformation;

InputRequestEvent::InputRequestEvent(ovutil::prompt::InputRequester requester)
    : BaseEvent(boost::make_shared<DerivedTypeInformation<InputRequestEvent>>()),
      fRequester(requester) {}
InputRequestEvent::InputRequestEvent(const InputRequestEvent& other) = default;
InputRequestEvent::~InputRequestEvent() = default;
InputRequestEvent* InputRequestEvent::clone() const {
    return new InputRequestEvent(*this);
}

}  // namespace ovutil::utils
