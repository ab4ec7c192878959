#pragma once

#include <boost/optional.hpp>
#include <boost/shared_ptr.hpp>

#include <foundation/msg_svc/eventmgr/EventMgr.hpp>
#include <ovutil/contextmgr/OvmID.hpp>
#include <platform/api.hpp>

namespace ovutil::eventmgr {

// The local event manager: with an empty id the process's one (the same
// object on every call), else the one of that virtual machine (made on first
// use). Managers handed out here live until the process ends.
KQ_PLATFORM_API boost::shared_ptr<foundation::msg_svc::eventmgr::EventMgr> createLocalEventMgr(
    const boost::optional<ovutil::contextmgr::OvmID>& ovm);

// The active event manager (the bus shared with the engine and the desktop),
// or an empty optional while none is active.
KQ_PLATFORM_API boost::optional<boost::shared_ptr<foundation::msg_svc::eventmgr::EventMgr>>
getActiveEventMgr();

// Makes `manager` the active event manager; an empty pointer leaves none
// active. Set by hosts (and tests).
KQ_PLATFORM_API void setActiveEventMgr(
    const boost::shared_ptr<foundation::msg_svc::eventmgr::EventMgr>& manager);

}  // namespace ovutil::eventmgr
