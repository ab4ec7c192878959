/*
 * Throws a typed exception for an error number, first passing it to the legacy error hook; numbers
 * without a case of their own travel inside cannedError.
 */
#include <ox/canned_errors.hpp>

#include <ox/errors.hpp>

namespace {

template <class MsgID>
[[noreturn]] void raise(const MsgID& id) {
    const foundation::core::except::Exception<MsgID> error{id};
    matrix::detail::do_legacy_ox_error(error);
    throw error;
}

}  // namespace

void oxErrMsg(int number) {
    switch (number) {
        case 2:
            raise(ORVANE::ox::notEnoughInputs());
        case 17:
            raise(ORVANE::ox::outOfMemory());
        default:
            raise(ORVANE::ox::cannedError(number));
    }
}
