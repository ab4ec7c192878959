#pragma once

// The printing operations the numeric display interface uses: the bare
// rows under a decision made before, and the decision itself.

#include <cstddef>
#include <memory>

#include <boost/optional.hpp>

#include <foundation/core/io/uostream.hpp>
#include <ox/ox.hpp>
#include <ut/interrupt.hpp>

#include "services/io/format/FormatTypeAndScale.hpp"

namespace services::io {

// The values of the array as rows of text under `decision` (format never
// debug); nothing else.
void ioPrintNumericDisplayOutput(foundation::core::io::uostream& stream, const oxArray* array,
                                 PrintFormat format, const FormatTypeAndScale& decision,
                                 const std::shared_ptr<InterruptStateData>& interruptState);

// The decision for the whole array, or for the one element at `index`.
FormatTypeAndScale determineFormatTypeAndScaleOf(const oxArray* array, const PrintFormat& format,
                                                 const boost::optional<std::size_t>& index);

}  // namespace services::io
