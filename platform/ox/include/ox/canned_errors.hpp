#pragma once

// The array library's canned errors, raised by number.

#include <cstdint>

#include <platform/api.hpp>
#include <resource_core/BaseMsgID.hpp>

namespace ORVANE::ox {

// Canned error 2: "Not enough input arguments."
class KQ_PLATFORM_API notEnoughInputs : public resource_core::BaseMsgID {
  public:
    notEnoughInputs() : BaseMsgID("ORVANE:ox", "notEnoughInputs") {}
};
// Canned error 17: "Out of memory."
class KQ_PLATFORM_API outOfMemory : public resource_core::BaseMsgID {
  public:
    outOfMemory() : BaseMsgID("ORVANE:ox", "outOfMemory") {}
};
// Any other number: "Error {0}." with the number.
class KQ_PLATFORM_API cannedError : public resource_core::BaseMsgID {
  public:
    explicit cannedError(std::int64_t number) : BaseMsgID("ORVANE:ox", "cannedError", {number}) {}
};

}  // namespace ORVANE::ox

// Raises canned error `number` as a user error of the platform family, passed
// through the legacy error hook (matrix::detail::do_legacy_ox_error) first.
[[noreturn]] KQ_PLATFORM_API void oxErrMsg(int number);
