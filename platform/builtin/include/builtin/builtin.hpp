#pragma once

#include <string>

#include <ox/ox.hpp>
#include <platform/api.hpp>
#include <resource_core/BaseMsgID.hpp>

namespace ORVANE {

// "One or more output arguments not assigned during call to "<call>"."
class KQ_PLATFORM_API unassignedOutputs : public resource_core::BaseMsgID {
  public:
    explicit unassignedOutputs(std::u16string callName)
        : BaseMsgID("ORVANE", "unassignedOutputs", {std::move(callName)}) {}
};

}  // namespace ORVANE

namespace Dunmarrow::builtin {

// Raises "ORVANE:unassignedOutputs" naming `callName` (through the array
// library's legacy error hook) when one of the first nlhs output slots is
// still empty after a builtin ran. Nothing is checked when nlhs is 0 or less;
// a null plhs with nlhs above 0 counts as every slot empty.
KQ_PLATFORM_API void throwIfUnassignedOutputs(const std::u16string& callName, int nlhs,
                                              oxArray* const* plhs);

}  // namespace Dunmarrow::builtin
