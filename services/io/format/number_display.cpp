/*
 * Turns one element of a numeric array, or the signs of its contents, into UTF-16 text by handing
 * a function object to visitNumericArray, which picks the typed view. Both element functions check
 * the index before dispatching, since the function objects pass it on unchecked. They differ in
 * whether the caller supplies the format decision or it is derived from the array.
 */
#include "services/io/format/number_display_internal.hpp"

#include <cmath>

#include <services/io/format/number_display.hpp>

#include "services/common/user_error.hpp"

namespace ORVANE::services::printmat {

// "Index {0} is out of range: the array has {1} elements."
class ElementIndexOutOfRange : public resource_core::BaseMsgID {
  public:
    ElementIndexOutOfRange(std::uint64_t index, std::uint64_t count)
        : BaseMsgID("ORVANE:services:printmat", "ElementIndexOutOfRange",
                    {static_cast<std::int64_t>(index), static_cast<std::int64_t>(count)}) {}
};

}  // namespace ORVANE::services::printmat

namespace services::io {

namespace {

void checkIndex(const oxArray* array, std::size_t index) {
    const std::size_t count = oxGetNumberOfElements(array);
    // Indices are zero-based: with 5 elements, 4 passes and 5 throws. An empty array refuses even
    // 0.
    if (index >= count) {
        services::detail::throwUserError(
            ORVANE::services::printmat::ElementIndexOutOfRange(index, count));
    }
}

}  // namespace

double computeScaleFactor(const FormatTypeAndScale& decision, PrintFormat format) {
    // Exponent 3 gives 1000 here; format type 0 ignores the exponent.
    if (decision.formatType != 0 && (format == PrintFormatShort || format == PrintFormatLong)) {
        return std::pow(10.0, decision.scaleExponent);
    }
    return 1.0;
}

std::u16string ioPutNumberInStringWithFormat(const oxArray* array, std::size_t index,
                                             PrintFormat format, bool trim,
                                             const FormatTypeAndScale& decision,
                                             std::size_t count) {
    checkIndex(array, index);
    IoPutNumberInStringDispatch dispatch;
    // The three trailing arguments select the overload that takes a ready decision.
    return visitNumericArray(array, dispatch, index, format, trim, decision,
                             computeScaleFactor(decision, format), count);
}

namespace impl {

std::u16string ioPutNumberInString(const oxArray* array, std::size_t index, PrintFormat format,
                                   bool trim) {
    checkIndex(array, index);
    IoPutNumberInStringDispatch dispatch;
    // Without a decision, the shorter overload derives one per call and uses divisor 1.0, whatever
    // its scale exponent.
    return visitNumericArray(array, dispatch, index, format, trim);
}

}  // namespace impl

std::u16string ioPrintSignsForNumericDataInSingleLine(const oxArray* array, std::uint64_t width,
                                                      const PrintFormat& format,
                                                      const std::u16string& separator) {
    // Returns before the array is touched, so its class is not checked for other formats.
    if (format != PrintFormatPlus) {
        return std::u16string();
    }
    // Holds the separator by reference, which stays valid because the visit finishes within this
    // call.
    PrintMatrixSigns signs{width, separator};
    return visitNumericArray(array, signs);
}

}  // namespace services::io
