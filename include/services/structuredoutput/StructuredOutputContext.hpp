#pragma once

#include <boost/shared_ptr.hpp>

#include <services/export.hpp>

namespace foundation::msg_svc::eventmgr {
class EventMgr;  // foundation/msg_svc/eventmgr/EventMgr.hpp
}  // namespace foundation::msg_svc::eventmgr

namespace services::structuredoutput {

// Whether the calling machine's output may go to the command window as
// structured (rich) output: only when it goes straight to a command window
// that takes rich text and nothing else watches or copies it (no diary, no
// services log, no paging, no alternate buffer, nobody subscribed on
// `manager` to sink text, directly or through every event). Called on the
// interpreter thread with the machine active; without one the process ends
// ("must be called on interpreter thread").
SERVICES_API bool isStructuredOutputEnabled(
    const boost::shared_ptr<foundation::msg_svc::eventmgr::EventMgr>& manager);

}  // namespace services::structuredoutput
