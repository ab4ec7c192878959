#pragma once

// What the switch-control commands share with setIntFeature: the lookup of
// a platform switch by name, the unknown-name rule and the fixed reason text.

#include <memory>
#include <string>
#include <string_view>

#include <foundation/feature/Feature.hpp>
#include <foundation/feature/IFeature.hpp>
#include <resource_core/BaseMsgID.hpp>

namespace fctrl::fctrlBuiltin {

struct FeatureDoesNotExist : resource_core::BaseMsgID {
    explicit FeatureDoesNotExist(std::u16string name)
        : BaseMsgID("fctrl:fctrlBuiltin", "FeatureDoesNotExist", {std::move(name)}) {}
};
struct FeatureIsReadOnly : resource_core::BaseMsgID {
    explicit FeatureIsReadOnly(std::u16string name)
        : BaseMsgID("fctrl:fctrlBuiltin", "FeatureIsReadOnly", {std::move(name)}) {}
};
struct HasFeatureInvalidArgs : resource_core::BaseMsgID {
    HasFeatureInvalidArgs() : BaseMsgID("fctrl:fctrlBuiltin", "HasFeatureInvalidArgs") {}
};

}  // namespace fctrl::fctrlBuiltin

namespace services::state::detail {

// The reason every set made by the switch-control commands gives the platform.
inline constexpr std::string_view kFeatureSetReason = "services::state::featureControl";

// The handle of the switch that makes unknown names an error.
using UnknownNameGuard = foundation::feature::Feature<0>;
inline constexpr const char kUnknownNameGuardName[] = "FCtrlBuiltinUnknownFeatureNameError";

// The platform switch of that name (the platform's comparison), or empty.
std::shared_ptr<foundation::feature::IFeature> lookupFeature(std::u16string_view name);
// Raises "fctrl:fctrlBuiltin:FeatureDoesNotExist" with the name when the
// guard switch is on; otherwise returns.
void unknownFeature(std::u16string_view name, const UnknownNameGuard& guard);

}  // namespace services::state::detail
