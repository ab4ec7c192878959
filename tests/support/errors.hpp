#pragma once

#include <string>

#include <foundation/core/except/Exception.hpp>

namespace testsupport {

// The error identifier of the message-id error `f` throws; "" when it throws nothing.
template <class F>
std::string errorIdOf(F&& f) {
    try {
        f();
    } catch (const foundation::core::except::IMsgIDException& e) {
        return e.get_error_id();
    }
    return "";
}

}  // namespace testsupport
