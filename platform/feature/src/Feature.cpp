#include <foundation/feature/Feature.hpp>

#include "feature_data.hpp"

namespace foundation::feature {

template <int N>
Feature<N>::~Feature() = default;

template <int N>
int Feature<N>::kind() const {
    return N;
}

template <int N>
FeatureData* Feature<N>::boundData() const {
    FeatureData* cached = fCache.load(std::memory_order_acquire);
    if (cached) {
        return cached;
    }
    // Not cached while the switch is undefined, so a later definition is found.
    FeatureData* found = detail::findFeatureData(boundName());
    if (found) {
        fCache.store(found, std::memory_order_release);
    }
    return found;
}

template class Feature<0>;
template class Feature<1>;

}  // namespace foundation::feature
