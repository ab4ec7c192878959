#pragma once

#include <cstdint>

namespace ovutil::contextmgr {

// The identifier of a language virtual machine.
struct OvmID {
    std::uint64_t value = 0;

    friend bool operator==(const OvmID&, const OvmID&) = default;
};

}  // namespace ovutil::contextmgr
