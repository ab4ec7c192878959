#pragma once

#include <string>

#include <resource_core/BaseMsgID.hpp>

namespace ORVANE::services {

// Argument: the name of a code file whose character set is not UTF-8.
struct fileNotUTF8 : resource_core::BaseMsgID {
    explicit fileNotUTF8(std::u16string name)
        : BaseMsgID("ORVANE:services", "fileNotUTF8", {std::move(name)}) {}
};

}  // namespace ORVANE::services
