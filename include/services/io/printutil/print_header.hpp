#pragma once

// The name line and the header line written above a displayed array.

#include <ox/ox.hpp>
#include <services/export.hpp>
#include <services/io/vocabulary/PrintFormat.hpp>

namespace foundation::core::io {
class uostream;  // foundation/core/io/uostream.hpp
}  // namespace foundation::core::io

// Writes nothing for an empty name; otherwise the spacing text, the name,
// " =", the spacing text again and a line end.
SERVICES_API void printVariableName(foundation::core::io::uostream& out, const char* name,
                                    services::io::FormatSpacing spacing);

namespace services::io::impl {

// Writes two blanks, the array's header text and a line end when the array
// has a header (true); writes nothing otherwise (false).
SERVICES_API bool ioPrintHeaderIfApplicable(foundation::core::io::uostream& out,
                                            const oxArray* array, PrintFormat format);

}  // namespace services::io::impl
