#pragma once

// The format decision for an array (or one element) under a display format:
// whole numbers, floating form or complex pairs; the power of ten common to
// the values; the digit count of the largest magnitude; whether a minus sign
// occurs; and the format and width tables the value writers use. The
// decision is pure: one pass over the elements, no allocation, no locale.

#include <cmath>
#include <complex>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <type_traits>

#include <boost/optional.hpp>

#include <ox/matrix.hpp>

#include "services/io/format/element_statistics.hpp"
#include "services/io/format/format_tables.hpp"
#include "services/io/format/integer_field.hpp"

namespace services::io {

struct FormatTypeAndScale {
    std::uint32_t formatType = 0;  // 0 whole numbers, 1 floating form, 2 complex
    std::int32_t scaleExponent = 0;
    std::int32_t digits = 0;
    bool hasNegative = false;
    FormatStringFcn realFormat = nullptr;
    FormatStringFcn imagFormat = nullptr;  // complex kinds only
    FieldWidthFcn realWidth = nullptr;
    FieldWidthFcn imagWidth = nullptr;  // complex kinds only
};

namespace decision_detail {

template <class T>
void setFloatingTables(FormatTypeAndScale& r) {
    if constexpr (std::is_same_v<T, float>) {
        r.realFormat = &getSingleFormatString;
        r.realWidth = &getSingleFieldWidth;
    } else {
        r.realFormat = &getDoubleFormatString;
        r.realWidth = &getDoubleFieldWidth;
    }
}

template <class T>
void setComplexTables(FormatTypeAndScale& r) {
    if constexpr (std::is_same_v<T, std::complex<float>>) {
        r.realFormat = &getComplexSingleRealFormatString;
        r.realWidth = &getComplexSingleRealFieldWidth;
        r.imagFormat = &getComplexSingleImagFormatString;
        r.imagWidth = &getComplexSingleImagFieldWidth;
    } else {
        r.realFormat = &getComplexDoubleRealFormatString;
        r.realWidth = &getComplexDoubleRealFieldWidth;
        r.imagFormat = &getComplexDoubleImagFormatString;
        r.imagWidth = &getComplexDoubleImagFieldWidth;
    }
}

inline void setIntegerTables(FormatTypeAndScale& r, std::int32_t exponent) {
    if (exponent <= 2) {
        r.realFormat = &getIntegerFormatString;
        r.realWidth = &getIntegerFieldWidth;
    } else {
        r.realFormat = &getWideIntegerFormatString;
        r.realWidth = &getWideIntegerFieldWidth;
    }
}

}  // namespace decision_detail

// The decision from the statistics of a run of elements of kind T.
template <class T>
FormatTypeAndScale decideFormat(const ElementStatistics<T>& s, const PrintFormat& f) {
    using namespace decision_detail;
    FormatTypeAndScale r;
    const DigitCountAndExponent de = digitCountAndExponent(s.maxAbs);
    const std::int32_t e = static_cast<std::int32_t>(de.logarithm);  // truncates toward zero
    std::int32_t scaled = (e >= -2 && e <= 1) ? 0 : e;
    if constexpr (!isComplexKind<T> && isFloatingKind<T>) {
        if (e == 2 && f == PrintFormatShort && s.type == 1) {
            scaled = 0;
        }
    }
    r.digits = de.digits;
    r.hasNegative = s.hasNegative;
    const bool hexOrRational = f == PrintFormatHex || f == PrintFormatRational;
    if constexpr (isComplexKind<T>) {
        r.formatType = 2;
        r.scaleExponent = hexOrRational ? 0 : scaled;
        setComplexTables<T>(r);
    } else if (hexOrRational) {
        r.formatType = 1;
        setFloatingTables<T>(r);
    } else if (s.type == 1 || scaled >= 9) {
        r.formatType = 1;
        r.scaleExponent = scaled;
        setFloatingTables<T>(r);
    } else {
        r.scaleExponent = scaled;
        setIntegerTables(r, scaled);
    }
    return r;
}

// "+" shows only signs: no element is read.
inline FormatTypeAndScale plusFormatDecision() {
    FormatTypeAndScale r;
    r.digits = 1;
    r.scaleExponent = 1;
    r.realFormat = &getIntegerFormatString;
    r.realWidth = &getIntegerFieldWidth;
    return r;
}

// The display operation that makes the decision, one call per element kind.
struct DetermineFormatTypeAndScale {
    // The decision over [first, last): element pointers or densifying
    // iterators; the view is not read.
    template <class It, class View>
    FormatTypeAndScale computeForRange(It first, It last, const View* /*view*/,
                                       const PrintFormat& format) const {
        using T = std::remove_cv_t<std::remove_reference_t<decltype(*first)>>;
        if (format == PrintFormatPlus) {
            return plusFormatDecision();
        }
        return decideFormat<T>(foldElementStatistics<T>(first, last), format);
    }

    // Dense: every element, or the one at a linear index (not checked
    // against the element count).
    template <class T>
    FormatTypeAndScale operator()(const matrix::typed_array<T>* view, const PrintFormat& format,
                                  const boost::optional<std::size_t>& index = boost::none) const {
        if (index) {
            const T* at = view->begin() + *index;
            return computeForRange(at, at + 1, view, format);
        }
        return computeForRange(view->begin(), view->end(), view, format);
    }

    // Sparse: the stored values, or the element at a linear index read
    // through a densifying iterator (zero where nothing is stored).
    template <class T>
    FormatTypeAndScale operator()(const matrix::typed_sparse_matrix<T>* view,
                                  const PrintFormat& format,
                                  const boost::optional<std::size_t>& index = boost::none) const {
        if (index) {
            auto at = view->begin() + static_cast<std::ptrdiff_t>(*index);
            return computeForRange(at, at.next(), view, format);
        }
        return computeForRange(view->storedBegin(), view->storedEnd(), view, format);
    }
};

}  // namespace services::io
