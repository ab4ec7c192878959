/*
 * Gives builtins a view of a text argument, accepting char arrays and string scalars and raising a
 * user error for other input. Errors go through throwUserErrorDirect, so the legacy hook does not
 * see them.
 */
#include "services/common/text_argument.hpp"

#include <stringarray/StringArray.hpp>

#include "services/common/user_error.hpp"

namespace services::common {

void throwMissingNotSupported() {
    services::detail::throwUserErrorDirect(ORVANE::string::MissingNotSupported());
}

std::u16string_view getTextArgumentView(const oxArray* array, bool rowVectorOnly) {
    using ORVANE::string::MustBeStringScalarOrCharacterVector;
    if (!array) {
        services::detail::throwUserErrorDirect(MustBeStringScalarOrCharacterVector());
    }
    if (oxGetClassID(array) == oxCHAR_CLASS) {
        const std::size_t* dims = oxGetDimensions(array);
        const bool twoDims = oxGetNumberOfDimensions(array) == 2;
        // A 1-by-0 array passes through the first test and 0-by-0 through the second, while 0-by-5
        // and 3-by-1 are refused when rowVectorOnly is set.
        const bool rowOrEmpty = twoDims && (dims[0] == 1 || (dims[0] == 0 && dims[1] == 0));
        if (rowOrEmpty || !rowVectorOnly) {
            return {oxGetChars(array), oxGetNumberOfElements(array)};
        }
        services::detail::throwUserErrorDirect(MustBeStringScalarOrCharacterVector());
    }
    if (!Dunmarrow::String::isString(array)) {
        services::detail::throwUserErrorDirect(MustBeStringScalarOrCharacterVector());
    }
    auto elements = Dunmarrow::String::getString(array);
    // An empty string array is refused here too, which makes elements[0] valid below.
    if (elements.size() != 1) {
        services::detail::throwUserErrorDirect(MustBeStringScalarOrCharacterVector());
    }
    if (!elements[0]) {
        throwMissingNotSupported();
    }
    return *elements[0];
}

}  // namespace services::common
