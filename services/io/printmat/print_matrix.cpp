/*
 * Holds the entry points that print an array, and the name, header and debug text that the printer
 * template calls back for. ioPrintMatrix sends a null array to ioPrintEmptyArray, prints empty
 * ones itself and hands the rest to the PrintNumericMatrix visitor. All output goes to the
 * caller's stream, and the name step comes ahead of the contents on each of these paths.
 */
#include <services/io/printmat/print_matrix.hpp>

#include <charconv>
#include <clocale>
#include <cstdint>
#include <cstring>
#include <string>

#include <fl/i18n/MessageCatalog.hpp>
#include <services/io/printutil/print_header.hpp>

#include "services/io/printmat/display_output.hpp"
#include "services/io/printmat/matrix_printer.hpp"
#include "services/io/printmat/print_matrix_internal.hpp"

namespace services::io {

namespace {

bool hasHeaderWhenEmptyPage(const oxArray* array) {
    return oxIsNumeric(array) || oxIsLogical(array) || oxIsChar(array);
}

// The spacing follows a header that was really written; without one, nothing is added.
void headerStep(const PrintNumericMatrix& record, const oxArray* array) {
    if (impl::ioPrintHeaderIfApplicable(record.stream, array, record.format)) {
        record.stream << record.spacing;
    }
}

// "<label><number>" and a line end, then a flush; the number in decimal or
// lower-case hexadecimal, formatted here so the stream's base stays as it was.
void debugLine(foundation::core::io::uostream& out, const std::u16string& label,
               std::uint64_t number, int base) {
    // A 64-bit number takes at most 20 decimal or 16 hexadecimal digits, so the conversion fits;
    // to_chars writes no terminator, hence the end pointer.
    char digits[24];
    const char* end = std::to_chars(digits, digits + sizeof digits, number, base).ptr;
    out << label << std::u16string(static_cast<const char*>(digits), end) << u"\n";
    out.flush();
}

}  // namespace

// Decides by shape and by whether the name looks like a page, such as "A(:,:,2)". A plain
// two-dimensional array gets name and header, a non-empty two-dimensional page the name alone. A
// non-empty array of more dimensions gets neither, and an empty one gets the name, plus the header
// step if it is numeric, logical or char.
void printNameAndHeader(const PrintNumericMatrix& record, const oxArray* array) {
    if (record.name == nullptr) {
        return;
    }
    const bool nd = oxGetNumberOfDimensions(array) > 2;
    const bool empty = oxIsEmpty(array);
    const bool page = std::strchr(record.name, '(') != nullptr;
    if (nd && !empty) {
        return;
    }
    printVariableName(record.stream, record.name, record.spacing);
    if (!nd && !page) {
        headerStep(record, array);
    } else if (empty && hasHeaderWhenEmptyPage(array)) {
        headerStep(record, array);
    }
}

// The printer passes m and n, so for a sparse array they are the stored-value count and 1, not its
// size.
void printDebugLines(foundation::core::io::uostream& out, const oxArray* array, std::uint64_t m,
                     std::uint64_t n) {
    out << u"\n";
    out.flush();
    debugLine(out,
              fl::i18n::MessageCatalog::get_message(
                  resource_core::BaseMsgID("ORVANE:services:printmat", "StructureAddress")) +
                  u" = ",
              reinterpret_cast<std::uintptr_t>(array), 16);
    debugLine(out, u"m = ", m, 10);
    debugLine(out, u"n = ", n, 10);
    debugLine(out, u"pr = ", reinterpret_cast<std::uintptr_t>(oxGetData(array)), 16);
    out << u"\n";
    out.flush();
}

void ioPrintNumericDisplayOutput(foundation::core::io::uostream& stream, const oxArray* array,
                                 PrintFormat format, const FormatTypeAndScale& decision,
                                 const std::shared_ptr<InterruptStateData>& interruptState) {
    visitNumericArray(array, GetNumericDisplayOutput{stream, format, decision, interruptState});
}

FormatTypeAndScale determineFormatTypeAndScaleOf(const oxArray* array, const PrintFormat& format,
                                                 const boost::optional<std::size_t>& index) {
    return visitNumericArray(array, DetermineFormatTypeAndScaleDispatch(), format, index);
}

namespace impl {

void ioPrintMatrix(foundation::core::io::uostream& stream, const char* name, const oxArray* array,
                   PrintFormat format, FormatSpacing spacing,
                   const std::shared_ptr<InterruptStateData>& interruptState,
                   const std::size_t& width) {
    if (array == nullptr) {
        // Nothing to show: the empty matrix, as for a missing array.
        ioPrintEmptyArray(stream, name, array, format, spacing, interruptState, width);
        return;
    }
    PrintNumericMatrix record{name, spacing, format, stream, interruptState, width};
    // Empty arrays end here without a format decision; a 0-by-3 double matrix writes no contents
    // after the name and header step.
    if (oxIsEmpty(array)) {
        printNameAndHeader(record, array);
        visitNumericArray(array, PrintEmptyContents(stream, spacing));
        return;
    }
    visitNumericArray(array, record);
}

void ioPrintEmptyArray(foundation::core::io::uostream& stream, const char* name,
                       const oxArray* array, PrintFormat format, FormatSpacing spacing,
                       const std::shared_ptr<InterruptStateData>& interruptState,
                       const std::size_t& width) {
    useCNumericLocale();
    if (array != nullptr) {
        return;
    }
    // Owns the 0-by-0 double for the rest of the call; the printer sees m * n = 0 and writes "
    // []" without reading element data.
    const matrix::array_ptr empty =
        matrix::detail::do_create_uninitnumeric({0, 0}, oxDOUBLE_CLASS, oxREAL);
    PrintNumericMatrix record{name, spacing, format, stream, interruptState, width};
    printNumericMatrix<double>(record, matrix::array_cast<matrix::typed_array<double>>(empty.get()),
                               oxGetM(empty.get()), oxGetN(empty.get()), nullptr, nullptr);
}

}  // namespace impl

}  // namespace services::io
