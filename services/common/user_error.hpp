#pragma once

#include <foundation/core/except/Exception.hpp>
#include <ox/errors.hpp>

namespace services::detail {

// Raises a user error: the finished error goes through the array library's
// legacy hook first, then is thrown.
template <class MsgID>
[[noreturn]] void throwUserError(const MsgID& id) {
    foundation::core::except::Exception<MsgID> error(id);
    matrix::detail::do_legacy_ox_error(error);
    throw error;
}

// Raises a user error without the legacy hook (components whose errors the
// hook must not see).
template <class MsgID>
[[noreturn]] void throwUserErrorDirect(const MsgID& id) {
    throw foundation::core::except::Exception<MsgID>(id);
}

}  // namespace services::detail
