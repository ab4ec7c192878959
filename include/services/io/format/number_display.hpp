#pragma once

// The text of one element of a numeric or logical array, and the sign line
// of format "+".

#include <cstddef>
#include <cstdint>
#include <string>

#include <ox/ox.hpp>
#include <services/export.hpp>
#include <services/io/vocabulary/PrintFormat.hpp>

namespace services::io::impl {

// The text of the element at a linear (column-major) index under the format
// decision of the whole array; `trim` drops leading blanks. An index at or
// beyond the element count raises "ORVANE:services:printmat:ElementIndexOutOfRange".
SERVICES_API std::u16string ioPutNumberInString(const oxArray* array, std::size_t index,
                                                PrintFormat format, bool trim);

}  // namespace services::io::impl

namespace services::io {

// The signs of the elements (the stored ones of a sparse matrix) on one line,
// joined by `separator`; empty unless the format is "+", for no elements,
// when the output was stopped, or when the line needs more than `width`.
SERVICES_API std::u16string ioPrintSignsForNumericDataInSingleLine(const oxArray* array,
                                                                   std::uint64_t width,
                                                                   const PrintFormat& format,
                                                                   const std::u16string& separator);

}  // namespace services::io
