#pragma once

// Printing a whole numeric, logical or sparse array in the command window:
// the name line, the header, the common-scale line and the column blocks
// that fit the width.

#include <cstddef>
#include <memory>

#include <ox/ox.hpp>
#include <services/export.hpp>
#include <services/io/vocabulary/PrintFormat.hpp>

namespace foundation::core::io {
class uostream;  // foundation/core/io/uostream.hpp
}  // namespace foundation::core::io

struct InterruptStateData;  // ut/interrupt.hpp

namespace services::io::impl {

// Prints the array (a null one as ioPrintEmptyArray does) in `format` and
// `spacing`, fitting the columns into `width` characters. A null name
// prints no name line. An interrupt leaves as utInterruptException; a stop
// request ends the output quietly. Classes without a display (cell, struct,
// char, ...) are refused with std::invalid_argument.
SERVICES_API void ioPrintMatrix(foundation::core::io::uostream& stream, const char* name,
                                const oxArray* array, PrintFormat format, FormatSpacing spacing,
                                const std::shared_ptr<InterruptStateData>& interruptState,
                                const std::size_t& width);

// For a null array, prints an empty 0-by-0 matrix under the name; for any
// other array, nothing. Either way the numeric locale is "C" afterwards.
SERVICES_API void ioPrintEmptyArray(foundation::core::io::uostream& stream, const char* name,
                                    const oxArray* array, PrintFormat format, FormatSpacing spacing,
                                    const std::shared_ptr<InterruptStateData>& interruptState,
                                    const std::size_t& width);

}  // namespace services::io::impl
