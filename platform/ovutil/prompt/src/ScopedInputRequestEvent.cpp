/*
 * Defines two events of the same build: one carries a mode, an exchange ID and an InputRequester,
 * the other nothing of its own. Each constructor gives BaseEvent type information made for its own
 * class, and each clone goes through the defaulted copy constructor.
 */
#include <ovutil/utils/ScopedInputRequestEvent.hpp>

namespace ovutil::utils {

using foundation::msg_svc::eventmgr::DerivedTypeInformation;

ScopedInputRequestEvent::ScopedInputRequestEvent(Mode mode,
                                                 const foundation::msg_svc::exchange::IDType& id,
                                                 ovutil::prompt::InputRequester requester)
    : BaseEvent(boost::make_shared<DerivedTypeInformation<ScopedInputRequestEvent>>()),
      fMode(mode),
      fID(id),
      fRequester(requester) {}

ScopedInputRequestEvent::ScopedInputRequestEvent(const ScopedInputRequestEvent& other) = default;
ScopedInputRequestEvent::~ScopedInputRequestEvent() = default;

// The copy takes the mode, ID and requester along; it comes from new, so the caller has to free
// it.
ScopedInputRequestEvent* ScopedInputRequestEvent::clone() const {
    return new ScopedInputRequestEvent(*this);
}

ReturnedFromNestedPromptEvent::ReturnedFromNestedPromptEvent()
    : BaseEvent(boost::make_shared<DerivedTypeInformation<ReturnedFromNestedPromptEvent>>()) {}

ReturnedFromNestedPromptEvent::ReturnedFromNestedPromptEvent(
    const ReturnedFromNestedPromptEvent& other) = default;
ReturnedFromNestedPromptEvent::~ReturnedFromNestedPromptEvent() = default;

ReturnedFromNestedPromptEvent* ReturnedFromNestedPromptEvent::clone() const {
    return new ReturnedFromNestedPromptEvent(*this);
}

}  // namespace ovutil::utils
