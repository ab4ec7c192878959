// Stand-in for the name line and the header line until their own code
// lands (it replaces this file).

#include <string>

#include <fl/i18n/convert.hpp>
#include <services/io/printutil/print_header.hpp>

void printVariableName(foundation::core::io::uostream& out, const char* name,
                       services::io::FormatSpacing spacing) {
    if (name == nullptr || *name == '\0') {
        return;
    }
    out << spacing << fl::i18n::to_ustring(name) << u" =" << spacing << u"\n";
}

namespace services::io::impl {

bool ioPrintHeaderIfApplicable(foundation::core::io::uostream& out, const oxArray* array,
                               PrintFormat /*format*/) {
    // No header for a full real two-dimensional double array.
    if (oxGetClassID(array) == oxDOUBLE_CLASS && !oxIsComplex(array) && !oxIsSparse(array) &&
        oxGetNumberOfDimensions(array) == 2) {
        return false;
    }
    out << u"  " << fl::i18n::to_ustring(oxGetClassName(array)) << u" array" << u"\n";
    return true;
}

}  // namespace services::io::impl
