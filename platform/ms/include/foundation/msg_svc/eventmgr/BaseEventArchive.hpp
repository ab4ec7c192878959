#pragma once

// Archive traits of the event base: included with BaseEvent.hpp, so that
// every translation unit that archives an event sees the same class version
// and export key.

#include <boost/serialization/export.hpp>
#include <boost/serialization/version.hpp>

namespace foundation::msg_svc::eventmgr {
class BaseEvent;
}  // namespace foundation::msg_svc::eventmgr

BOOST_CLASS_VERSION(foundation::msg_svc::eventmgr::BaseEvent, 3)
BOOST_CLASS_EXPORT_KEY2(foundation::msg_svc::eventmgr::BaseEvent,
                        "foundation::msg_svc::eventmgr::BaseEvent")
