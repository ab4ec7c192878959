#pragma once

#include <cstdint>

namespace foundation::msg_svc::exchange {

// The identifier of a request exchanged over the event bus. A
// default-constructed identifier is the "no particular request" value.
struct IDType {
    std::uint64_t value = 0;

    friend bool operator==(const IDType&, const IDType&) = default;
};

}  // namespace foundation::msg_svc::exchange
