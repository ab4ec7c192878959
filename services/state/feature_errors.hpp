/*
 * Ties the switch registry's errors to their message ids, so that raising code names a type
 * instead of repeating strings. Some types also carry the switch name as the message's argument.
 */
#pragma once

// Message ids of the switch registry.

#include <string>

#include <resource_core/BaseMsgID.hpp>

namespace ORVANE::feature {

struct duplicateFeature : resource_core::BaseMsgID {
    explicit duplicateFeature(std::string name)
        : BaseMsgID("ORVANE:feature", "duplicateFeature", {std::move(name)}) {}
};
struct failedToAddFeature : resource_core::BaseMsgID {
    explicit failedToAddFeature(std::string name)
        : BaseMsgID("ORVANE:feature", "failedToAddFeature", {std::move(name)}) {}
};
// Takes UTF-16 because lookups receive the name in that form, while the registration errors above
// start from a narrow C string.
struct unknownFeature : resource_core::BaseMsgID {
    explicit unknownFeature(std::u16string name)
        : BaseMsgID("ORVANE:feature", "unknownFeature", {std::move(name)}) {}
};
struct FeatureCallCount : resource_core::BaseMsgID {
    FeatureCallCount() : BaseMsgID("ORVANE:feature", "FeatureCallCount") {}
};

}  // namespace ORVANE::feature

namespace ORVANE::legacy_two_part {

struct p64bitsize : resource_core::BaseMsgID {
    p64bitsize() : BaseMsgID("ORVANE:legacy_two_part", "p64bitsize") {}
};

}  // namespace ORVANE::legacy_two_part
