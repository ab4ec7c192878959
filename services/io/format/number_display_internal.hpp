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

template <class T>
struct Real {
    using type = T;
};
template <class T>
struct Complex {
    using type = std::complex<T>;
};

template <class T, template <class> class View, class F, class... Args>
decltype(auto) callCase(const oxArray* array, F& f, Args&&... args) {
    return f(matrix::array_cast<View<T>>(array), std::forward<Args>(args)...);
}

// The numeric classes 6 to 15 of a dense storage kind (Kind: Real or
// Complex); every other class id is invalid here.
template <template <class> class Kind, class F, class... Args>
decltype(auto) callNumeric(oxClassID id, const oxArray* array, F& f, Args&&... args) {
    using matrix::typed_array;
    switch (id) {
        case oxDOUBLE_CLASS:
            return callCase<typename Kind<double>::type, typed_array>(array, f,
                                                                      std::forward<Args>(args)...);
        case oxSINGLE_CLASS:
            return callCase<typename Kind<float>::type, typed_array>(array, f,
                                                                     std::forward<Args>(args)...);
        case oxINT8_CLASS:
            return callCase<typename Kind<std::int8_t>::type, typed_array>(
                array, f, std::forward<Args>(args)...);
        case oxUINT8_CLASS:
            return callCase<typename Kind<std::uint8_t>::type, typed_array>(
                array, f, std::forward<Args>(args)...);
        case oxINT16_CLASS:
            return callCase<typename Kind<std::int16_t>::type, typed_array>(
                array, f, std::forward<Args>(args)...);
        case oxUINT16_CLASS:
            return callCase<typename Kind<std::uint16_t>::type, typed_array>(
                array, f, std::forward<Args>(args)...);
        case oxINT32_CLASS:
            return callCase<typename Kind<std::int32_t>::type, typed_array>(
                array, f, std::forward<Args>(args)...);
        case oxUINT32_CLASS:
            return callCase<typename Kind<std::uint32_t>::type, typed_array>(
                array, f, std::forward<Args>(args)...);
        case oxINT64_CLASS:
            return callCase<typename Kind<std::int64_t>::type, typed_array>(
                array, f, std::forward<Args>(args)...);
        case oxUINT64_CLASS:
            return callCase<typename Kind<std::uint64_t>::type, typed_array>(
                array, f, std::forward<Args>(args)...);
        default:
            matrix::detail::rejectInvalidClassId(id);
    }
}

// A functor that has an operation for dense real char arrays (the empty
// contents) says so.
template <class F>
concept AcceptsDenseChar = F::kAcceptsDenseChar;

}  // namespace dispatch_detail

// The four storage-kind workers: each calls F's operation, on its own copy
// of the record, for the classes its storage kind admits, and refuses the
// others: classes without a kind by rejectClassId (full real only), other
// ids by rejectInvalidClassId, views that do not fit by rejectArrayShape.
template <class F, class... Args>
decltype(auto) visitFullReal(const oxArray* const& array, F f, Args&&... args) {
    using namespace dispatch_detail;
    const oxClassID id = oxGetClassID(array);
    switch (id) {
        case oxLOGICAL_CLASS:
            return callCase<bool, matrix::typed_array>(array, f, std::forward<Args>(args)...);
        case oxCHAR_CLASS:
            if constexpr (AcceptsDenseChar<F>) {
                return callCase<char16_t, matrix::typed_array>(array, f,
                                                               std::forward<Args>(args)...);
            }
            [[fallthrough]];
        case oxCELL_CLASS:
        case oxSTRUCT_CLASS:
        case oxFUNCTION_CLASS:
        case oxOPAQUE_CLASS:
        case oxOBJECT_CLASS:
            matrix::detail::rejectClassId(typeid(F), id);
        default:
            return callNumeric<Real>(id, array, f, std::forward<Args>(args)...);
    }
}

template <class F, class... Args>
decltype(auto) visitFullComplex(const oxArray* const& array, F f, Args&&... args) {
    return dispatch_detail::callNumeric<dispatch_detail::Complex>(oxGetClassID(array), array, f,
                                                                  std::forward<Args>(args)...);
}

template <class F, class... Args>
decltype(auto) visitSparseReal(const oxArray* const& array, F f, Args&&... args) {
    using dispatch_detail::callCase;
    using matrix::typed_sparse_matrix;
    const oxClassID id = oxGetClassID(array);
    switch (id) {
        case oxLOGICAL_CLASS:
            return callCase<bool, typed_sparse_matrix>(array, f, std::forward<Args>(args)...);
        case oxDOUBLE_CLASS:
            return callCase<double, typed_sparse_matrix>(array, f, std::forward<Args>(args)...);
        case oxSINGLE_CLASS:
            return callCase<float, typed_sparse_matrix>(array, f, std::forward<Args>(args)...);
        default:
            matrix::detail::rejectInvalidClassId(id);
    }
}

template <class F, class... Args>
decltype(auto) visitSparseComplex(const oxArray* const& array, F f, Args&&... args) {
    using dispatch_detail::callCase;
    using matrix::typed_sparse_matrix;
    const oxClassID id = oxGetClassID(array);
    switch (id) {
        case oxDOUBLE_CLASS:
            return callCase<std::complex<double>, typed_sparse_matrix>(array, f,
                                                                       std::forward<Args>(args)...);
        case oxSINGLE_CLASS:
            return callCase<std::complex<float>, typed_sparse_matrix>(array, f,
                                                                      std::forward<Args>(args)...);
        default:
            matrix::detail::rejectInvalidClassId(id);
    }
}

// Builds the typed view of the array's kind and calls f's operation for it:
// storage kind first (sparse before complex), then class.
template <class F, class... Args>
decltype(auto) visitNumericArray(const oxArray* array, F f, Args&&... args) {
    if (oxIsSparse(array)) {
        if (oxIsComplex(array)) {
            return visitSparseComplex(array, std::move(f), std::forward<Args>(args)...);
        }
        return visitSparseReal(array, std::move(f), std::forward<Args>(args)...);
    }
    if (oxIsComplex(array)) {
        return visitFullComplex(array, std::move(f), std::forward<Args>(args)...);
    }
    return visitFullReal(array, std::move(f), std::forward<Args>(args)...);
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

// The compact display's vector writer of a view type, boxed, for the fourth
// slot below. The writer lives in the display area above io, which fills
// this in for every kind when the library loads; null before.
template <class View>
inline boost::any (*gCompactVectorWriter)() = nullptr;

// Makes the value-to-text, writer and decision functions of every kind
// exist as separately callable functions: five type-erased values per kind
// (number-to-text, the UTF-16 and narrow writeValue, the compact display's
// vector writer and the decision's range member).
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
        const auto compact = gCompactVectorWriter<View>;
        return {boost::any(toText), boost::any(wide), boost::any(narrow),
                compact ? compact() : boost::any(), boost::any(range)};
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
