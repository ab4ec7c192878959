#pragma once

// The engineering texts of a column of single or double values, made by a
// loop compiled for the column's form (shortEng, or longEng of its type):
// the split's mantissa, its digits rounded once, the point and the padding
// at places the form fixes and the exponent text from a table. What the
// loop does not take (zero, NaN, the infinities, a mantissa the split's
// rounding check could move, a rounding that adds a digit) it declines, for
// the general engineering writer.

#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <type_traits>

#include <emmintrin.h>

#include "services/io/format/general_field.hpp"
#include "services/io/format/printf_fast.hpp"
#include "services/io/format/scientific_field.hpp"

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

// The exponent texts of the multiples of 3 from -330 to 330 ("e-330" to
// "e+330"; a double's split gives -324 to 306), 8 characters each so that
// one is one store.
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

// The sixteen decimal digits of v < 10^16 (leading zeros kept) stored at
// p, the first character first: the digits sixteenDigits makes, but its
// two halves of eight digits made side by side in SSE2 lanes, half the
// instructions of two digit words.
inline void storeSixteenDigits(char* p, std::uint64_t v) {
    const std::uint64_t high = v / 100000000;
    const std::uint64_t low = v - high * 100000000;
    _mm_storeu_si128(reinterpret_cast<__m128i*>(p),
                     printf_detail::laneDigitChars(_mm_set_epi64x(
                         static_cast<long long>(low), static_cast<long long>(high))));
}

// round((magnitude - whole) * 10^precision), ties to even, for a
// magnitude from 1 to below 1000, its whole part and a precision of up to
// 14: the fraction is exact, and its double product with 10^precision
// (below 10^14 < 2^47) is within 2^-7 of the exact one, so when it lies no
// nearer than 2^-6 to a half its nearest integer is the exact one's; the
// rest (about one value in 64 in the widest case) by the exact product.
// The result may be 10^precision, a carry into the whole part.
inline std::uint64_t roundedDecimals(double magnitude, std::uint64_t whole, int precision) {
    const double y = (magnitude - static_cast<double>(static_cast<std::int64_t>(whole))) *
                     printf_detail::kPow10Double[precision];
    const double r = (y + 0x1p52) - 0x1p52;
    if (std::fabs(y - r) <= 0.5 - 0x1p-6) {
        return static_cast<std::uint64_t>(static_cast<std::int64_t>(r));
    }
    // e is -43 to -52 for a magnitude of 1 to 1000.
    const auto [m, e, biased] = printf_detail::decomposeDouble(magnitude);
    return printf_detail::roundedScaledShift(m, precision, -e) -
           whole * printf_detail::kPow10[precision];
}

// The first 16 characters of a fifteen-digit field with w + 1 whole digits
// (w from 0 to 2), from its digit characters d shifted 4 places on (d_i at
// 4 + i) and 5 places on (d_i at 5 + i): which places take the first (the
// whole digits), which the second (the decimals), and the blanks, the sign
// (a blank or a minus, by index) and the point over the rest.
struct FifteenDigitHeads {
    alignas(16) unsigned char whole[3][16];
    alignas(16) unsigned char decimals[3][16];
    alignas(16) char marks[3][2][16];
};
constexpr FifteenDigitHeads makeFifteenDigitHeads() {
    FifteenDigitHeads t{};
    for (int w = 0; w < 3; ++w) {
        for (int place = 0; place < 16; ++place) {
            t.whole[w][place] = place >= 4 && place <= 4 + w ? 0xFF : 0;
            t.decimals[w][place] = place >= 6 + w ? 0xFF : 0;
        }
        for (int negative = 0; negative < 2; ++negative) {
            char* marks = t.marks[w][negative];
            marks[0] = marks[1] = marks[2] = ' ';
            marks[3] = negative != 0 ? '-' : ' ';
            marks[5 + w] = '.';
        }
    }
    return t;
}
inline constexpr FifteenDigitHeads kFifteenDigitHeads = makeFifteenDigitHeads();

// The texts of "%20.<14, 13 or 12>fe..." of the N magnitudes from 1 to
// below 999.999 whose bits are `magnitude`, with the sign of `negative`
// and the exponent text `exponent` (5 characters, 8 read): 15 significant
// digits, the fewer decimals the more whole digits, made exactly from the
// binades' table, one text after another. -1, writing nothing, when the
// rounding of any carries into its whole part. The values' steps are made
// side by side, so that their chains of dependent steps overlap.
template <int N>
[[gnu::always_inline]] inline int writeFifteenDigitFields(char* out,
                                                          const std::uint64_t (&magnitude)[N],
                                                          const bool (&negative)[N],
                                                          const char* exponent) {
    std::uint64_t q[N] = {};
    int whole[N] = {};
    bool made = true;
#pragma GCC unroll 4
    for (int j = 0; j < N; ++j) {
        printf_detail::scientific_detail::binadeDigits<14>(magnitude[j], q[j], whole[j]);
        // 9.99...95 and the like: a carry into the whole part.
        made &= q[j] < printf_detail::kPow10[15];
    }
    if (!made) {
        return -1;
    }
    __m128i chars[N];
#pragma GCC unroll 4
    for (int j = 0; j < N; ++j) {
        chars[j] = printf_detail::scientific_detail::exactDigitLanes<14>(q[j]);
    }
    printf_detail::laneDigitChars(chars);
    // The places 9 to 19 of a field are always decimals (d_i at 5 + i), and
    // the exponent follows them.
    const __m128i tailDigits =
        _mm_set_epi8(0, 0, 0, 0, 0, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1);
    const __m128i exponentText =
        _mm_slli_si128(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(exponent)), 11);
    const FifteenDigitHeads& heads = kFifteenDigitHeads;
#pragma GCC unroll 4
    for (int j = 0; j < N; ++j) {
        // Two stores of 16 characters, each put together in a register: the
        // blanks, sign, whole digits, point and first decimals, then from
        // place 9 to the end of the field.
        char* const field = out + 25 * j;
        const int w = whole[j];
        const __m128i head = _mm_or_si128(
            _mm_or_si128(
                _mm_and_si128(_mm_slli_si128(chars[j], 4),
                              _mm_load_si128(reinterpret_cast<const __m128i*>(heads.whole[w]))),
                _mm_and_si128(_mm_slli_si128(chars[j], 5),
                              _mm_load_si128(reinterpret_cast<const __m128i*>(heads.decimals[w])))),
            _mm_load_si128(reinterpret_cast<const __m128i*>(heads.marks[w][negative[j] ? 1 : 0])));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(field), head);
        _mm_storeu_si128(
            reinterpret_cast<__m128i*>(field + 9),
            _mm_or_si128(_mm_and_si128(_mm_srli_si128(chars[j], 4), tailDigits), exponentText));
    }
    return 25 * N;
}

// "%11.<6, 5 or 4>f" (single data, S = 7) of a magnitude from 1 to below
// 999.999 with the sign of `negative`: S significant digits, the fewer
// decimals the more whole digits; -1 when the rounding carries into the
// whole part. The length is the form's, so every part of the text has its
// place counted from the count of whole digits: the sign and whole part
// as one copy, the point, the decimals as one word of digits.
template <int S>
[[gnu::always_inline]] inline int writeSignificantField(char* out, double magnitude,
                                                        bool negative) {
    static_assert(S == 7, "the single longEng form");
    constexpr int kWidth = 11;
    // 0 below 10, 1 below 100, else 2: counted, not branched on.
    const int drop = static_cast<int>(magnitude >= 10) + static_cast<int>(magnitude >= 100);
    const int precision = S - 1 - drop;
    const auto whole = static_cast<std::uint64_t>(static_cast<std::int64_t>(magnitude));
    const std::uint64_t decimals = roundedDecimals(magnitude, whole, precision);
    if (decimals >= printf_detail::kPow10[precision]) {
        return -1;  // 9.99...95 and the like: a carry into the whole part
    }
    // The decimals' digits first, their word ending where the field does:
    // the zeros before them lie where the whole part and the point go next.
    std::memcpy(out, printf_detail::kBlanks, 4);
    const std::uint64_t digits = printf_detail::eightDigits(static_cast<std::uint32_t>(decimals));
    std::memcpy(out + kWidth - 8, &digits, 8);
    char* const base = out + drop;
    std::memcpy(base + kWidth - S - 4, printf_detail::smallWholeText(negative, whole), 4);
    base[kWidth - S] = '.';
    return kWidth;
}

// The mantissa's field of the form: m with its magnitude, from 1 to below
// 999.999; the field's width, or -1 when declined.
template <class T, bool kLong>
[[gnu::always_inline]] inline int writeMantissaField(char* out, T m, T magnitude) {
    if constexpr (!kLong) {
        return printf_detail::writeFixedField<4>(out, static_cast<double>(m),
                                                 printf_detail::fixedFieldPre(0, 11, 4));
    } else {
        return writeSignificantField<7>(out, static_cast<double>(magnitude), std::signbit(m));
    }
}

// The mantissa's field and the exponent text (8 characters stored) after
// it: the whole count, or -1 when the mantissa is declined.
template <class T, bool kLong>
[[gnu::always_inline]] inline int withExponent(char* out, T m, T magnitude,
                                               const char* exponentText) {
    if constexpr (kLong && std::is_same_v<T, double>) {
        const std::uint64_t bits[1] = {std::bit_cast<std::uint64_t>(magnitude)};
        const bool negative[1] = {std::signbit(m)};
        return writeFifteenDigitFields<1>(out, bits, negative, exponentText);
    } else {
        const int width = writeMantissaField<T, kLong>(out, m, magnitude);
        if (width < 0) {
            return -1;
        }
        std::memcpy(out + width, exponentText, 8);
        return width + 5;
    }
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
    // The split's rounding check looks at a mantissa from 999.999 on or
    // below 1, and may move it: the general writer's. The usual value
    // needs no scaling, and its exponent text is a constant.
    if (a >= T(1) && a < T(999.999)) {
        return engineering_detail::withExponent<T, kLong>(out, x, a, "e+000\0\0\0");
    }
    if (!(a - a == T(0)) || a == T(0)) {
        return -1;  // NaN, the infinities, zero
    }
    std::int32_t exponent = 0;
    const T m = engScaledByThousands(x, a, exponent);
    const T magnitude = std::fabs(m);
    if (!(magnitude >= T(1) && magnitude < T(999.999))) {
        return -1;
    }
    return engineering_detail::withExponent<T, kLong>(out, m, magnitude,
                                                      engineering_detail::exponentText(exponent));
}

// writeEngineeringField<double, true>'s texts of the N values x one after
// another at `out` (room for N texts and 8 characters), for values from 1
// to below 999.999 in magnitude, their steps side by side; -1, writing
// nothing, when any is outside them or its rounding carries into the
// whole part.
template <int N>
[[gnu::always_inline]] inline int writeLongEngineeringFields(char* out, const double (&x)[N]) {
    // The bits of |x| order as its value (NaN and the infinities above
    // every number): one comparison of integers for the range.
    constexpr std::uint64_t kLeast = std::bit_cast<std::uint64_t>(1.0);
    constexpr std::uint64_t kBound = std::bit_cast<std::uint64_t>(999.999);
    std::uint64_t magnitude[N];
    bool negative[N];
    bool usual = true;
#pragma GCC unroll 4
    for (int j = 0; j < N; ++j) {
        const auto bits = std::bit_cast<std::uint64_t>(x[j]);
        magnitude[j] = bits << 1 >> 1;
        negative[j] = bits >> 63 != 0;
        usual &= magnitude[j] - kLeast < kBound - kLeast;
    }
    if (!usual) {
        return -1;
    }
    return engineering_detail::writeFifteenDigitFields<N>(out, magnitude, negative,
                                                          "e+000\0\0\0");
}

}  // namespace services::io
