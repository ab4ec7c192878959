#pragma once

// The text of one number: numberToString (a value under a decision made for
// it alone, never with leading blanks) and putNumberInString (one element of
// an array under its caller's decision), and the sign line of format "+".

#include <cstddef>
#include <cstdint>
#include <string>
#include <type_traits>

#include <foundation/core/io/uostream.hpp>

#include "services/io/format/value_writers.hpp"
#include "services/io/vocabulary/display_queries.hpp"

namespace services::io {

namespace text_detail {

// The sign character of an element under "+" for the text of one element:
// complex values are "+" unless both parts are zero.
template <class T>
char16_t elementSign(const T& x) {
    if constexpr (isComplexKind<T>) {
        return x.real() == 0 && x.imag() == 0 ? u' ' : u'+';
    } else if constexpr (std::is_same_v<T, bool>) {
        return x ? u'+' : u' ';
    } else {
        return x == T(0) ? u' ' : (isNegative(x) ? u'-' : u'+');
    }
}

template <class T>
std::u16string writeToText(const WriteValue& writer, const T& x, bool trim) {
    foundation::core::io::uostringstream stream;
    TrimLeadingWhiteSpaceStreamBuf<char16_t> trimming(stream, trim);
    writer(stream, x);
    return stream.str();
}

template <class V>
struct view_element;
template <class T>
struct view_element<matrix::typed_array<T>> {
    using type = T;
};
template <class T>
struct view_element<matrix::typed_sparse_matrix<T>> {
    using type = T;
};

}  // namespace text_detail

// The value alone decides its format; the text never starts with a blank.
template <class T>
std::u16string numberToString(const T& value, PrintFormat format) {
    const FormatTypeAndScale decision = DetermineFormatTypeAndScale().computeForRange(
        &value, &value + 1, static_cast<const void*>(nullptr), format);
    const WriteValue writer{format, inlineText, decision, 1.0, false};
    return text_detail::writeToText(writer, value, true);
}

// The text of the element at a linear index (not checked here) under the
// caller's decision and divisor. A lone scaled value under short or long is
// written in the exponent form instead, and then not divided.
template <class View>
std::u16string putNumberInString(const View* view, std::size_t index, PrintFormat format, bool trim,
                                 FormatTypeAndScale decision, double scaleDivisor,
                                 std::size_t count) {
    using T = typename text_detail::view_element<View>::type;
    T element;
    if constexpr (std::is_same_v<View, matrix::typed_array<T>>) {
        element = view->begin()[index];
    } else {
        auto it = view->begin();
        it += static_cast<std::ptrdiff_t>(index);
        element = *it;
    }
    if (format == PrintFormatPlus) {
        return std::u16string(1, text_detail::elementSign(element));
    }
    PrintFormat effective = format;
    double divisor = scaleDivisor;
    if (decision.formatType != 0 && count == 1 && decision.scaleExponent != 0 &&
        (format == PrintFormatShort || format == PrintFormatLong)) {
        effective = format == PrintFormatShort ? PrintFormatShortE : PrintFormatLongE;
        divisor = 1.0;
    }
    const WriteValue writer{effective, inlineText, decision, divisor, false};
    return text_detail::writeToText(writer, element, trim);
}

// The signs of [first, last) joined by the separator, or the empty text when
// the run is empty, the output was stopped, or the line needs more than
// `width` characters (an overflowing length does not fit either).
template <class It>
std::u16string makeSignString(std::uint64_t width, const std::u16string& separator, It first,
                              It last) {
    using T = std::remove_cv_t<std::remove_reference_t<decltype(*first)>>;
    std::u16string line;
    if (first == last) {
        return line;
    }
    if (displayStopPrinting() != 0) {
        return line;
    }
    const std::uint64_t n = static_cast<std::uint64_t>(last - first);
    const std::uint64_t k = separator.size();
    std::uint64_t needed = 0;
    if (__builtin_mul_overflow(n - 1, k, &needed) || __builtin_add_overflow(needed, n, &needed) ||
        needed > width) {
        return line;
    }
    line.reserve(needed);
    for (It it = first; it != last; ++it) {
        if (it != first) {
            line += separator;
        }
        const T& x = *it;
        if constexpr (isComplexKind<T>) {
            const auto re = x.real();
            line += re == 0 ? u' ' : (isNegative(re) ? u'-' : u'+');
        } else if constexpr (std::is_same_v<T, bool>) {
            line += x ? u'+' : u' ';
        } else {
            line += x == T(0) ? u' ' : (isNegative(x) ? u'-' : u'+');
        }
    }
    return line;
}

}  // namespace services::io
