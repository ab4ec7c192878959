#pragma once

// The dispatch by storage and element class of the contained-data print,
// and the two operation objects that the numeric display interface runs
// through it: the format decision and the scale factor of an array.

#include <utility>

#include <boost/optional.hpp>

#include <ox/matrix.hpp>

#include "services/io/format/number_display_internal.hpp"

namespace services::io::display {

// Storage first (sparse before complex), then class; classes without a kind
// are refused with the operation's type, other ids as invalid.
template <class Operation>
decltype(auto) sparseTypeDispatch(const oxArray* array, Operation operation) {
    return visitNumericArray(array, std::move(operation));
}

// The decision over all elements, as the matrix printer makes it.
struct ComputeFormatTypeAndScale {
    PrintFormat format;

    template <class View>
    FormatTypeAndScale operator()(const View* view) const {
        return DetermineFormatTypeAndScale()(view, format, boost::none);
    }
};

// Single and double data are scaled; logical and integer data never are.
struct ComputeScalingFactor {
    FormatTypeAndScale decision;
    PrintFormat format;

    template <class View>
    double operator()(const View*) const {
        if constexpr (isFloatingKind<typename text_detail::view_element<View>::type>) {
            return computeScaleFactor(decision, format);
        } else {
            return 1.0;
        }
    }
};

}  // namespace services::io::display
