#pragma once

// The class-id dispatch of the display operations and the function objects
// it applies: one operation per element kind (21 dense, 5 sparse), so every
// per-element loop runs in code specialised for its element type.

#include <complex>
#include <cstddef>
#include <cstdint>
#include <string>
#include <typeinfo>
#include <vector>

#include <boost/any.hpp>
#include <boost/optional.hpp>

#include <ox/matrix.hpp>

#include "services/io/format/number_text.hpp"

namespace services::io {

namespace dispatch_detail {

template <class T, class F, class... Args>
decltype(auto) callDense(const oxArray* array, F& f, Args&&... args) {
    if (oxIsComplex(array)) {
        return f(matrix::array_cast<matrix::typed_array<std::complex<T>>>(array),
                 std::forward<Args>(args)...);
    }
    return f(matrix::array_cast<matrix::typed_array<T>>(array), std::forward<Args>(args)...);
}

template <class T, class F, class... Args>
decltype(auto) callFloating(const oxArray* array, F& f, Args&&... args) {
    if (oxIsSparse(array)) {
        if (oxIsComplex(array)) {
            return f(matrix::array_cast<matrix::typed_sparse_matrix<std::complex<T>>>(array),
                     std::forward<Args>(args)...);
        }
        return f(matrix::array_cast<matrix::typed_sparse_matrix<T>>(array),
                 std::forward<Args>(args)...);
    }
    return callDense<T>(array, f, std::forward<Args>(args)...);
}

}  // namespace dispatch_detail

// Builds the typed view of the array's kind and calls f's operation for it.
// Classes without a kind are refused (rejectClassId); unknown class ids and
// views of the wrong shape by the array library's rejects.
template <class F, class... Args>
decltype(auto) visitNumericArray(const oxArray* array, F& f, Args&&... args) {
    using namespace dispatch_detail;
    const oxClassID id = oxGetClassID(array);
    switch (id) {
        case oxLOGICAL_CLASS:
            if (oxIsSparse(array)) {
                return f(matrix::array_cast<matrix::typed_sparse_matrix<bool>>(array),
                         std::forward<Args>(args)...);
            }
            return f(matrix::array_cast<matrix::typed_array<bool>>(array),
                     std::forward<Args>(args)...);
        case oxDOUBLE_CLASS:
            return callFloating<double>(array, f, std::forward<Args>(args)...);
        case oxSINGLE_CLASS:
            return callFloating<float>(array, f, std::forward<Args>(args)...);
        case oxINT8_CLASS:
            return callDense<std::int8_t>(array, f, std::forward<Args>(args)...);
        case oxUINT8_CLASS:
            return callDense<std::uint8_t>(array, f, std::forward<Args>(args)...);
        case oxINT16_CLASS:
            return callDense<std::int16_t>(array, f, std::forward<Args>(args)...);
        case oxUINT16_CLASS:
            return callDense<std::uint16_t>(array, f, std::forward<Args>(args)...);
        case oxINT32_CLASS:
            return callDense<std::int32_t>(array, f, std::forward<Args>(args)...);
        case oxUINT32_CLASS:
            return callDense<std::uint32_t>(array, f, std::forward<Args>(args)...);
        case oxINT64_CLASS:
            return callDense<std::int64_t>(array, f, std::forward<Args>(args)...);
        case oxUINT64_CLASS:
            return callDense<std::uint64_t>(array, f, std::forward<Args>(args)...);
        case oxCELL_CLASS:
        case oxSTRUCT_CLASS:
        case oxCHAR_CLASS:
        case oxFUNCTION_CLASS:
        case oxOPAQUE_CLASS:
        case oxOBJECT_CLASS:
            matrix::detail::rejectClassId(typeid(F), id);
        default:
            matrix::detail::rejectInvalidClassId(id);
    }
}

// The text of one element: first form, under the decision of the whole
// array (the stored values of a sparse matrix); second form, under the
// caller's decision, divisor and element count.
struct IoPutNumberInStringDispatch {
    template <class View>
    std::u16string operator()(const View* view, std::size_t index, PrintFormat format,
                              bool trim) const {
        const FormatTypeAndScale decision = DetermineFormatTypeAndScale()(view, format);
        const oxArray* array = matrix::as_array(view);
        return putNumberInString(view, index, format, trim, decision, 1.0,
                                 oxGetM(array) * oxGetN(array));
    }
    template <class View>
    std::u16string operator()(const View* view, std::size_t index, PrintFormat format, bool trim,
                              const FormatTypeAndScale& decision, double scaleDivisor,
                              std::size_t count) const {
        return putNumberInString(view, index, format, trim, decision, scaleDivisor, count);
    }
};

// The sign line of format "+": every element of a dense array, the stored
// values of a sparse one.
struct PrintMatrixSigns {
    std::uint64_t width;
    const std::u16string& separator;

    template <class T>
    std::u16string operator()(const matrix::typed_array<T>* view) const {
        return makeSignString(width, separator, view->begin(), view->end());
    }
    template <class T>
    std::u16string operator()(const matrix::typed_sparse_matrix<T>* view) const {
        return makeSignString(width, separator, view->storedBegin(), view->storedEnd());
    }
};

// The decision as a dispatched operation (with an optional element index).
struct DetermineFormatTypeAndScaleDispatch {
    template <class View>
    FormatTypeAndScale operator()(const View* view, const PrintFormat& format,
                                  const boost::optional<std::size_t>& index) const {
        return DetermineFormatTypeAndScale()(view, format, index);
    }
};

// Makes the value-to-text, writer and decision functions of every kind
// exist as separately callable functions: five type-erased values per kind
// (number-to-text, the UTF-16 and narrow writeValue, the compact display's
// vector writer, which is not part of the library yet and stays empty, and
// the decision's range member).
struct ForcedTemplateInstantiation {
    template <class View>
    std::vector<boost::any> operator()(const View*) const {
        using T = typename text_detail::view_element<View>::type;
        using It = decltype(std::declval<const View&>().begin());
        std::u16string (*toText)(const T&, PrintFormat) = &numberToString<T>;
        void (*wide)(std::basic_ostream<char16_t>&, const T&, PrintFormat, DestinationType,
                     FormatTypeAndScale) = &writeValue<T, char16_t>;
        void (*narrow)(std::basic_ostream<char>&, const T&, PrintFormat, DestinationType,
                       FormatTypeAndScale) = &writeValue<T, char>;
        FormatTypeAndScale (DetermineFormatTypeAndScale::*range)(It, It, const View*,
                                                                 const PrintFormat&) const =
            &DetermineFormatTypeAndScale::computeForRange<It, View>;
        return {boost::any(toText), boost::any(wide), boost::any(narrow), boost::any(),
                boost::any(range)};
    }
};

// The decision's scale divisor for a format: 10^scaleExponent for data that
// is not whole under short or long, else 1.
double computeScaleFactor(const FormatTypeAndScale& decision, PrintFormat format);

// The text of one element under a given decision and element count (the
// compact display's form); the index is checked as ioPutNumberInString's.
std::u16string ioPutNumberInStringWithFormat(const oxArray* array, std::size_t index,
                                             PrintFormat format, bool trim,
                                             const FormatTypeAndScale& decision, std::size_t count);

}  // namespace services::io
