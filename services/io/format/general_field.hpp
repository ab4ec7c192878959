#pragma once

// "%<width>.<P>g" of a column's values with P known when the loop is
// compiled (the G forms' 5, 7 and 15 significant digits), for the values
// whose text takes the fixed style: the exponent found without a loop, the
// digits rounded once, their trailing zeros counted in the word that holds
// them and the point put in by a shift. Every other value is left to
// writeScientificOrGeneral, which makes any conversion at run time.

#include <cmath>
#include <cstdint>
#include <cstring>
#include <type_traits>

#include "services/io/format/printf_fast.hpp"

namespace services::io::printf_detail {

// The least double not below 10^j for j = -5 to 15: a double is at least
// 10^j exactly when it is at least this one (the doubles nearest 10^-1 to
// 10^-5 lie above them, the others are exact).
inline constexpr double kDecadeStarts[21] = {1e-5, 1e-4, 1e-3, 1e-2, 1e-1, 1e0,  1e1,
                                             1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8,
                                             1e9,  1e10, 1e11, 1e12, 1e13, 1e14, 1e15};

// How many of the characters of `text` (digits from the lowest byte on,
// then "0"s and zero bytes) come before its trailing zeros: every "0" and
// zero byte is a zero byte of the low nibbles. The first digit is not 0.
template <int P>
inline int digitsBeforeTrailingZeros(Chars16 text) {
    constexpr std::uint64_t kLowNibbles = 0x0F0F0F0F0F0F0F0FULL;
    if constexpr (P <= 8) {
        return 8 - __builtin_clzll(static_cast<std::uint64_t>(text) & kLowNibbles) / 8;
    } else {
        const auto high = static_cast<std::uint64_t>(text >> 64) & kLowNibbles;
        const auto low = static_cast<std::uint64_t>(text) & kLowNibbles;
        return high != 0 ? 16 - __builtin_clzll(high) / 8 : 8 - __builtin_clzll(low) / 8;
    }
}

// "%<width>.<P>g" of x, P from 1 to 15, when its text takes the fixed style
// (a rounded decimal exponent of -4 to P - 1) and x is normal: the count
// written at `out` (room for width + 40 characters). -1, writing nothing,
// for every other x (zero, subnormals, NaN, the infinities, the exponent
// style and, up to 7 digits, a product too near a half for the quick
// rounding). Inlined into the column's loop: a call would cost a tenth of
// the text.
template <int P>
[[gnu::always_inline]] inline int writeGeneralField(char* out, double x, int width) {
    static_assert(P >= 1 && P <= 15, "the digits a 64-bit rounding makes");
    const auto [m, e, biased] = decomposeDouble(x);
    if (static_cast<unsigned>(biased - 1) >= 0x7FE) {
        return -1;  // zero, subnormals, NaN and the infinities
    }
    const double a = std::fabs(x);
    // floor(log10 a): floor(log2 a) * log10(2) rounded down is it or one
    // less, and one comparison tells which.
    const int below = ((biased - 1023) * 78913) >> 18;
    if (static_cast<unsigned>(below + 6) > static_cast<unsigned>(P + 5)) {
        return -1;
    }
    int exponent = below + static_cast<int>(a >= kDecadeStarts[below + 6]);
    // -5 only for a rounding up to 10^-4.
    if (exponent < -5 || exponent >= P) {
        return -1;
    }
    // q = round(a * 10^(P - 1 - exponent)), P digits, ties to even.
    std::uint64_t q;
    if constexpr (P <= 7) {
        // The double product is below 2^24, within 2^-30 of the exact one:
        // its nearest integer is the exact product's unless it lies within
        // that of a half.
        const double y = a * kPow10Double[P - 1 - exponent];
        const double r = (y + 0x1p52) - 0x1p52;
        if (!(std::fabs(y - r) <= 0.5 - 0x1p-12)) {
            return -1;
        }
        q = static_cast<std::uint64_t>(static_cast<std::int64_t>(r));  // one conversion
    } else {
        // 2^-17 < a < 2^50: a shift of 3 to 69, a scale of 0 to 19.
        q = roundedScaledShift(m, P - 1 - exponent, -e);
    }
    if (q == kPow10[P]) {
        // Rounded up into the next decade.
        if (exponent == P - 1) {
            return -1;
        }
        q = kPow10[P - 1];
        ++exponent;
    }
    if (exponent < -4) {
        return -1;
    }
    const Chars16 digits = leftAlignedDigits(q, P);
    const int kept = digitsBeforeTrailingZeros<P>(digits);
    const int negative = std::signbit(x) ? 1 : 0;
    // The digits before the point (none for 0.000ddd).
    const int whole = exponent + 1;
    int length;
    if (exponent >= 0) {
        length = negative + (kept > whole ? kept + 1 : whole);
    } else {
        length = negative + 1 - exponent + kept;
    }
    const int pad = width > length ? width - length : 0;
    padBlanks(out, pad);
    out[pad] = '-';
    char* const p = out + pad + negative;
    if (exponent < 0) {
        std::memcpy(p, "0.000000", 8);
        storeChars(p + 1 - exponent, digits);
    } else if constexpr (P <= 7) {
        // The whole digits, the point and the decimals in one word: the
        // point and the decimals moved up by one character.
        const auto word = static_cast<std::uint64_t>(digits);
        const int shift = 8 * whole;
        const std::uint64_t wholeChars = word & ((std::uint64_t(1) << shift) - 1);
        const std::uint64_t text =
            wholeChars | (std::uint64_t('.') << shift) | ((word - wholeChars) << 8);
        std::memcpy(p, &text, sizeof text);
    } else {
        storeChars(p, digits);
        p[whole] = '.';
        storeChars(p + whole + 1, charsFrom(digits, whole));
    }
    return pad + length;
}

// run(std::integral_constant<int, P>()) when writeGeneralField is compiled
// for P = precision (the G forms' precisions); false otherwise.
template <class Run>
inline bool withGeneralFieldPrecision(int precision, Run run) {
    switch (precision) {
        case 5:
            run(std::integral_constant<int, 5>());
            return true;
        case 7:
            run(std::integral_constant<int, 7>());
            return true;
        case 15:
            run(std::integral_constant<int, 15>());
            return true;
        default:
            return false;
    }
}

}  // namespace services::io::printf_detail
