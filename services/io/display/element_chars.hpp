#pragma once

// The text of one real or integer element as the compact display shows it
// (decided from that element alone, unscaled, without leading blanks), made
// straight as characters for the values whose decision is plain from the
// value itself. The general path (the format decision with its two
// logarithms, the format tables, the parse of the format and the stream)
// costs several times the digits; it still makes every other text.

#include <charconv>
#include <cmath>
#include <cstdint>
#include <type_traits>

#include <ut/format_type.hpp>

#include "services/io/format/printf_fast.hpp"
#include "services/io/format/value_writers.hpp"

namespace services::io::display_detail {

// The room elementChars writes into.
inline constexpr int kElementCharsRoom = printf_detail::kPadStage + 96;

// A text inside the caller's room; a negative length when the general path
// must make it.
struct ElementChars {
    const char* text;
    int length;
};

template <class T>
inline constexpr bool hasElementChars =
    !isComplexKind<T> && !std::is_same_v<T, bool> && std::is_arithmetic_v<T>;

namespace chars_detail {

inline constexpr ElementChars kDeclined{nullptr, -1};

// The text from its first character that is not a blank.
inline ElementChars trimmed(const char* text, int length) {
    int lead = 0;
    while (lead < length && text[lead] == ' ') {
        ++lead;
    }
    return {text + lead, length - lead};
}

// "%.<P>f" of a finite x.
template <int P>
ElementChars fixedChars(char* out, double x) {
    // The sign and a whole part below 1000 right-aligned in four
    // characters, the blanks before them dropped; writeFixed makes the
    // rest below 10^18.
    const int n = printf_detail::writeFixedField<P>(out, x, 0);
    if (n >= 0) {
        return trimmed(out, n);
    }
    int length = 0;
    if (printf_detail::writeFixed(out, length, x, P, 0)) {
        return {out, length};
    }
    return kDeclined;
}

// "%.<precision>e" or "...g" of a finite x.
inline ElementChars exponentChars(char* out, double x, char conversion, int precision) {
    const int n = printf_detail::writeScientificOrGeneral(out, x, conversion, precision, 0);
    return n >= 0 ? ElementChars{out, n} : kDeclined;
}

template <class V>
ElementChars decimalChars(char* out, V value) {
    return {out, static_cast<int>(std::to_chars(out, out + 24, value).ptr - out)};
}

// Whether the element's own decision scales a value with a fraction of
// magnitude a under short (with its exponent of 2 unscaled) or long: 1
// scaled, 0 not, -1 too near a power of ten where the decision's exponent
// changes (its logarithms settle that). The margins are far beyond the
// logarithm's error.
inline int fractionScaled(double a, bool shortRow) {
    const double top = shortRow ? 998 : 99;
    const double above = shortRow ? 1001 : 101;
    if (a > 0.0011 && a < top) {
        return 0;
    }
    if (a < 0.0009 || a > above) {
        return 1;
    }
    return -1;
}

// The decimals of the long forms: the single and double tables'.
template <class T>
inline constexpr int kLongDigits = std::is_same_v<T, float> ? 7 : 15;

template <class T>
ElementChars longFixedChars(char* out, double x) {
    if constexpr (kLongDigits<T> == 7) {
        return fixedChars<7>(out, x);
    } else {
        return fixedChars<15>(out, x);
    }
}

// A finite non-zero x in a format that reads the element's decision: a
// whole value below 10^9 is its integer, any other value the format's
// conversion (short and long in their E forms when the value is scaled).
template <class T>
ElementChars decidedChars(char* out, T x, PrintFormat f) {
    const double v = static_cast<double>(x);
    const double a = std::fabs(v);
    if (f == PrintFormatBank) {
        return fixedChars<2>(out, v);
    }
    const bool fraction = !(truncTowardZero(x) == x);
    if (!fraction && a < 1e9) {
        return decimalChars(out, static_cast<long>(v));
    }
    // A whole value of 10^9 and more is scaled (its exponent is at least 9).
    const int scaled = fraction ? fractionScaled(a, f == PrintFormatShort) : 1;
    switch (f) {
        case PrintFormatShort:
            if (scaled < 0) {
                return kDeclined;
            }
            return scaled == 0 ? fixedChars<4>(out, v) : exponentChars(out, v, 'e', 4);
        case PrintFormatLong:
            if (scaled < 0) {
                return kDeclined;
            }
            return scaled == 0 ? longFixedChars<T>(out, v)
                               : exponentChars(out, v, 'e', kLongDigits<T>);
        case PrintFormatShortE:
            return exponentChars(out, v, 'e', 4);
        case PrintFormatLongE:
            return exponentChars(out, v, 'e', kLongDigits<T>);
        case PrintFormatShortG:
            return exponentChars(out, v, 'g', 5);
        case PrintFormatLongG:
            return exponentChars(out, v, 'g', kLongDigits<T>);
        case PrintFormatDebug:
            // Written as short, but decided (and so never switched) as debug.
            return fixedChars<4>(out, v);
        default:
            return kDeclined;
    }
}

template <class T>
ElementChars floatingChars(char* out, T x, PrintFormat f) {
    switch (f) {
        case PrintFormatPlus:
            out[0] = T(0) > x ? '-' : '+';
            return {out, x == T(0) ? 0 : 1};
        case PrintFormatHex:
            return trimmed(out, writer_detail::hexText(
                                    out, x, std::is_same_v<T, double> ? utGetFormatType() : 0));
        case PrintFormatRational:
            return kDeclined;
        default:
            break;
    }
    const bool engineering = f == PrintFormatShortEng || f == PrintFormatLongEng;
    if (x == T(0)) {
        // Zero is written by the engineering forms themselves.
        if (!engineering) {
            return {"0", 1};
        }
    } else if (isNaN(x)) {
        return {"NaN", 3};
    } else if (std::isinf(x)) {
        return x > 0 ? ElementChars{"Inf", 3} : ElementChars{"-Inf", 4};
    }
    if (engineering) {
        const WriteValue writer{f, inlineText, {}, 1.0, true};
        const int n = writer.engText(out, x, false);
        return n >= 0 ? trimmed(out, n) : kDeclined;
    }
    return decidedChars(out, x, f);
}

// Integers: the sign under "+", the bits under hex, the number otherwise.
template <class T>
ElementChars integerChars(char* out, T x, PrintFormat f) {
    if (f == PrintFormatPlus) {
        out[0] = isNegative(x) ? '-' : '+';
        return {out, x == T(0) ? 0 : 1};
    }
    if (f == PrintFormatHex) {
        constexpr int kDigits = static_cast<int>(2 * sizeof(T));
        writer_detail::hexDigits(out, static_cast<writer_detail::UnsignedOf<T>>(x), kDigits);
        return {out, kDigits};
    }
    if constexpr (std::is_signed_v<T>) {
        return decimalChars(out, static_cast<long long>(x));
    } else {
        return decimalChars(out, static_cast<unsigned long long>(x));
    }
}

}  // namespace chars_detail

// The element's text at `out` (kElementCharsRoom characters), the same as
// ElementTexts::text gives; a negative length where that must make it.
template <class T>
ElementChars elementChars(char* out, const T& x, PrintFormat format) {
    static_assert(hasElementChars<T>);
    if constexpr (std::is_floating_point_v<T>) {
        return chars_detail::floatingChars(out, x, format);
    } else {
        return chars_detail::integerChars(out, x, format);
    }
}

}  // namespace services::io::display_detail
