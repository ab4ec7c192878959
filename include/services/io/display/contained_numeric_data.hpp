#pragma once

// The numbers of a numeric array as one run of text for displays of other
// modules: all of it when it fits the width, nothing otherwise.

#include <ox/ox.hpp>
#include <services/export.hpp>
#include <services/io/vocabulary/PrintFormat.hpp>

namespace foundation::core::io {
class uostream;  // foundation/core/io/uostream.hpp
}  // namespace foundation::core::io

namespace services::io::display {

// Every element of `array` (full or sparse, real or complex; a sparse matrix
// only below 100 positions, zeros included), each formatted on its own
// under `format` without leading blanks, joined by "," (`commaSeparated`)
// or four blanks, inserted into `stream` once when the run has at most
// `width` code units (fractions dropped); otherwise the stream is left as it
// was. A negative or NaN width writes nothing; an infinite one has no limit.
// Logical and non-numeric arrays are refused with the array library's class
// errors.
SERVICES_API void sparseTypeDispatchUsingPrintContainedNumericData(
    foundation::core::io::uostream& stream, const oxArray* array, double width, PrintFormat format,
    bool commaSeparated);

}  // namespace services::io::display
