/*
 * Writes the contents text for a 0-by-0 double matrix or an all-zero sparse one, and nothing for
 * other shapes.
 */
#include "services/io/printmat/empty_contents.hpp"

#include <fl/i18n/MessageCatalog.hpp>

namespace services::io {

void PrintEmptyContents::writeEmptyDouble(const oxArray* array) {
    rows = oxGetM(array);
    columns = oxGetN(array);
    if (rows != 0 || columns != 0 || oxGetNumberOfDimensions(array) >= 3) {
        return;
    }
    stream << u"     []\n" << spacing;
}

void printAllZeroSparse(PrintEmptyContents& contents, const oxArray* /*array*/) {
    // The sparse call operator must have set rows and columns first; a 3-by-0 matrix prints
    // nothing.
    if (contents.rows == 0 || contents.columns == 0) {
        return;
    }
    contents.stream << u"   ";
    contents.stream << fl::i18n::MessageCatalog::get_message(
        resource_core::BaseMsgID("ORVANE:services:printmat", "AllZeroSparse"));
    contents.stream << u"\n" << contents.spacing;
}

}  // namespace services::io
