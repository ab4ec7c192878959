#pragma once

#include <string_view>

namespace foundation::feature {

struct FeatureData;

namespace detail {

// The record of the switch of exactly that name, or null. Records live as
// long as the process.
FeatureData* findFeatureData(std::string_view name);

}  // namespace detail
}  // namespace foundation::feature
