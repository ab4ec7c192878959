#pragma once

// The engineering texts of a column of single or double values, made by a
// loop compiled for the column's form (shortEng, or longEng of its type):
// the split's mantissa, its digits rounded once, the point and the padding
// at places the form fixes and the exponent text from a table. What the
// loop does not take (zero, NaN, the infinities, a mantissa the split's
// rounding check could move, a rounding that adds a digit) it declines, for
// the general engineering writer.

#include <cmath>
#include <cstdint>
#include <cstring>
#include <type_traits>

#include "services/io/format/printf_fast.hpp"

namespace services::io {

// x scaled by thousands, in x's own type, as the engineering split does it
// before its rounding check: m = x / 1000^k (or x * 1000^k), one division
// or product at a time, with `exponent` 3k (or -3k) and the limits made by
// the same steps; a = |x|, finite and not zero.
template <class T>
[[gnu::always_inline]] inline T engScaledByThousands(const T& x, T a, std::int32_t& exponent) {
    T m = x;
    std::int32_t e = 0;
    if (a > T(1) && a >= T(1000)) {
        T limit = 1000;
        do {
            e += 3;
            m /= T(1000);
            limit *= T(1000);
        } while (a >= limit);
    }
    if (a < T(1)) {
        T limit = 1;
        do {
            e -= 3;
            m *= T(1000);
            limit /= T(1000);
        } while (limit > a);
    }
    exponent = e;
    return m;
}

namespace engineering_detail {

// "e+000" to "e-330" (the exponents of multiples of 3 up to 330 in
// magnitude), 8 characters each so that one is one store.
inline constexpr int kExponentBias = 110;
struct ExponentTexts {
    char texts[2 * kExponentBias + 1][8];
};
constexpr ExponentTexts makeExponentTexts() {
    ExponentTexts t{};
    for (int i = 0; i <= 2 * kExponentBias; ++i) {
        const int e = 3 * (i - kExponentBias);
        const int a = e < 0 ? -e : e;
        char* text = t.texts[i];
        text[0] = 'e';
        text[1] = e < 0 ? '-' : '+';
        text[2] = static_cast<char>('0' + a / 100);
        text[3] = static_cast<char>('0' + a / 10 % 10);
        text[4] = static_cast<char>('0' + a % 10);
    }
    return t;
}
inline constexpr ExponentTexts kExponentTexts = makeExponentTexts();

// The 8 characters of the exponent text of a multiple of 3 within the
// table.
inline const char* exponentText(std::int32_t exponent) {
    return kExponentTexts.texts[exponent / 3 + kExponentBias];
}

// "%<width>.<14, 13 or 12>f" (double, S = 15, width 20) or
// "%<width>.<6, 5 or 4>f" (single, S = 7, width 11) of a magnitude from 1
// to below 999.999 with the sign of `negative`: S significant digits, the
// fewer decimals the more whole digits, rounded exactly (one 128-bit
// product: for 15 digits a double product's error would leave an eighth of
// the values undecided); -1 when the rounding carries into one more digit.
// The text's length is fixed by the form, so is every place in it.
template <int S>
inline int writeSignificantField(char* out, double magnitude, bool negative, int width) {
    static_assert(S == 7 || S == 15, "the longEng forms");
    // 0 below 10, 1 below 100, else 2: counted, not branched on.
    const int drop = static_cast<int>(magnitude >= 10) + static_cast<int>(magnitude >= 100);
    const auto [m, e, biased] = printf_detail::decomposeDouble(magnitude);
    // e is -43 to -52 for a magnitude of 1 to 1000.
    const std::uint64_t q = printf_detail::roundedScaledShift(m, S - 1 - drop, -e);
    if (q >= printf_detail::kPow10[S]) {
        return -1;
    }
    const int pre = width - S - 1;
    std::memcpy(out, printf_detail::kBlanks, 16);
    out[pre - static_cast<int>(negative)] = '-';
    char* const p = out + pre;
    const int whole = 1 + drop;
    // The S digits from the lowest byte on, the leading zero of the digit
    // word shifted out; the point between two copies of them.
    if constexpr (S == 15) {
        const printf_detail::Chars16 digits = printf_detail::sixteenDigits(q) >> 8;
        printf_detail::storeChars(p, digits);
        p[whole] = '.';
        printf_detail::storeChars(p + whole + 1, printf_detail::charsFrom(digits, whole));
    } else {
        const std::uint64_t digits = printf_detail::eightDigits(static_cast<std::uint32_t>(q)) >> 8;
        std::memcpy(p, &digits, 8);
        p[whole] = '.';
        const std::uint64_t rest = digits >> (8 * whole);
        std::memcpy(p + whole + 1, &rest, 8);
    }
    return width;
}

}  // namespace engineering_detail

// The engineering text of x in a column of shortEng (kLong false) or
// longEng values: "%11.4fe+%03d" (or "e-"), for longEng "%20.<14, 13, 12>f"
// (double) or "%11.<6, 5, 4>f" (single) before the exponent, the mantissa
// and the exponent of the engineering split, at `out` (at least 48
// characters of room); the count written, or -1, writing nothing of
// interest, for what the loop declines.
template <class T, bool kLong>
inline int writeEngineeringField(char* out, const T& x) {
    static_assert(std::is_same_v<T, double> || std::is_same_v<T, float>, "single or double");
    const T a = std::fabs(x);
    std::int32_t exponent = 0;
    T m = x;
    if (!(a >= T(1) && a < T(1000))) {
        if (!(a - a == T(0)) || a == T(0)) {
            return -1;  // NaN, the infinities, zero
        }
        m = engScaledByThousands(x, a, exponent);
    }
    // The split's rounding check looks at a mantissa from 999.999 on or
    // below 1, and may move it: the general writer's.
    const T magnitude = std::fabs(m);
    if (!(magnitude >= T(1) && magnitude < T(999.999))) {
        return -1;
    }
    int width;
    if constexpr (!kLong) {
        width = printf_detail::writeFixedField<4>(out, static_cast<double>(m),
                                                  printf_detail::fixedFieldPre(0, 11, 4));
    } else if constexpr (std::is_same_v<T, double>) {
        width = engineering_detail::writeSignificantField<15>(out, magnitude, std::signbit(m), 20);
    } else {
        width = engineering_detail::writeSignificantField<7>(out, static_cast<double>(magnitude),
                                                             std::signbit(m), 11);
    }
    if (width < 0) {
        return -1;
    }
    std::memcpy(out + width, engineering_detail::exponentText(exponent), 8);
    return width + 5;
}

}  // namespace services::io
