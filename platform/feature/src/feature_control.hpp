#pragma once

namespace foundation::feature {

struct FeatureData;
class IFeature;

namespace detail {

// Runs the callbacks of the switch after `setter` set it; nothing when the
// switch has none.
void notifyChanged(const FeatureData* data, const IFeature& setter);

}  // namespace detail
}  // namespace foundation::feature
