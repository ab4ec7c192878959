#pragma once

// The common printf conversions of the value writers, made by
// std::to_chars: "%<width>.<precision>f", "...e" and "...g" of a finite
// double, and "%<width><modifier>d" / "...u" of an integer of exactly the
// type the modifier reads. The text is printf's, byte for byte (to_chars
// with a precision is specified as printf); anything else (flags, literal
// text, non-finite values, other types) is left to snprintf.

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <type_traits>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace services::io::printf_detail {

struct FastConversion {
    // Blanks before the "%" (bank's " %13.2f"), when the parse allows them.
    int lead = 0;
    int width = 0;
    int precision = -1;
    char conversion = 0;
    // Length modifier: 'h' (short), 'l' (long), 'L' (long long), 0 (none).
    char modifier = 0;
};

// Parses the whole format as one conversion without flags, after up to 8
// blanks when `leadingBlanks`; false otherwise.
inline bool parseFastConversion(const std::string& format, FastConversion& conv,
                                bool leadingBlanks = false) {
    const char* p = format.c_str();
    int lead = 0;
    for (; leadingBlanks && *p == ' ' && lead < 8; ++p) {
        ++lead;
    }
    conv.lead = lead;
    if (*p++ != '%' || *p == '0') {
        return false;
    }
    int width = 0;
    for (; *p >= '0' && *p <= '9'; ++p) {
        width = width * 10 + (*p - '0');
        if (width > 200) {
            return false;
        }
    }
    conv.width = width;
    if (*p == '.') {
        ++p;
        int precision = 0;
        for (; *p >= '0' && *p <= '9'; ++p) {
            precision = precision * 10 + (*p - '0');
            if (precision > 60) {
                return false;
            }
        }
        conv.precision = precision;
    }
    if (p[0] == 'l' && p[1] == 'l') {
        conv.modifier = 'L';
        p += 2;
    } else if (*p == 'l' || *p == 'h') {
        conv.modifier = *p++;
    }
    conv.conversion = *p++;
    return *p == '\0';
}

// The text right-aligned in the conversion's field width; the count of
// characters written.
inline int padded(char* out, const char* text, int length, int width) {
    const int pad = width > length ? width - length : 0;
    std::memset(out, ' ', static_cast<std::size_t>(pad));
    std::memcpy(out + pad, text, static_cast<std::size_t>(length));
    return pad + length;
}

// The same from a text area of kStaged characters into an `out` of at least
// kPadStage + kStaged: copies of fixed sizes, which the compiler makes
// without a call (a call per element would cost more than the digits).
inline constexpr int kPadStage = 64;
inline constexpr int kStaged = 128;
inline int paddedFromStage(char* out, const char (&text)[kStaged], int length, int width) {
    const int pad = width > length ? width - length : 0;
    if (pad > kPadStage) {
        return padded(out, text, length, width);
    }
    std::memset(out, ' ', kPadStage);
    std::memcpy(out + pad, text, kStaged);
    return pad + length;
}

// The decimal digits of 0 to 99, two characters each.
inline constexpr char kPairs[] =
    "00010203040506070809101112131415161718192021222324252627282930313233343536373839"
    "40414243444546474849505152535455565758596061626364656667686970717273747576777879"
    "8081828384858687888990919293949596979899";

// Powers of ten that fit 64 bits.
inline constexpr std::uint64_t kPow10[20] = {1ULL,
                                             10ULL,
                                             100ULL,
                                             1000ULL,
                                             10000ULL,
                                             100000ULL,
                                             1000000ULL,
                                             10000000ULL,
                                             100000000ULL,
                                             1000000000ULL,
                                             10000000000ULL,
                                             100000000000ULL,
                                             1000000000000ULL,
                                             10000000000000ULL,
                                             100000000000000ULL,
                                             1000000000000000ULL,
                                             10000000000000000ULL,
                                             100000000000000000ULL,
                                             1000000000000000000ULL,
                                             10000000000000000000ULL};

inline constexpr char kBlanks[] = "                ";

// Writes "-" (when negative), the digits of whole and, with a precision,
// "." and `precision` digits of decimals, right-aligned in `width`, straight
// to `out` (at least kPadStage + 40 characters); returns the count. The
// digits go to their final places: staging them and copying the text would
// make the processor wait for the small stores before the copy's loads.
inline int writeRightAligned(char* out, int width, bool negative, std::uint64_t whole,
                             std::uint64_t decimals, int precision) {
    int digits = 1;
    while (digits < 20 && whole >= kPow10[digits]) {
        ++digits;
    }
    const int length = (negative ? 1 : 0) + digits + (precision > 0 ? precision + 1 : 0);
    const int pad = width > length ? width - length : 0;
    if (pad <= 16) {
        // The usual narrow pad: one store of a constant size, no call.
        std::memcpy(out, kBlanks, 16);
    } else if (pad <= kPadStage) {
        std::memset(out, ' ', kPadStage);
    } else {
        std::memset(out, ' ', static_cast<std::size_t>(pad));
    }
    char* end = out + pad + length;
    if (precision > 0) {
        int i = 0;
        for (; i + 2 <= precision; i += 2) {
            const unsigned pair = static_cast<unsigned>(decimals % 100);
            decimals /= 100;
            end -= 2;
            std::memcpy(end, kPairs + 2 * pair, 2);
        }
        if (i < precision) {
            *--end = static_cast<char>('0' + decimals % 10);
        }
        *--end = '.';
    }
    while (whole >= 100) {
        const unsigned pair = static_cast<unsigned>(whole % 100);
        whole /= 100;
        end -= 2;
        std::memcpy(end, kPairs + 2 * pair, 2);
    }
    if (whole >= 10) {
        end -= 2;
        std::memcpy(end, kPairs + 2 * whole, 2);
    } else {
        *--end = static_cast<char>('0' + whole);
    }
    if (negative) {
        *--end = '-';
    }
    return pad + length;
}

// The texts of the whole numbers 0 to 999 right-aligned in 4 characters,
// without ([0]) and with ([1]) a minus before the first digit: a field of
// such a number is one copy, whatever its count of digits and its sign.
struct SmallWholeTexts {
    char texts[2][1000][4];
};
constexpr SmallWholeTexts makeSmallWholeTexts() {
    SmallWholeTexts t{};
    for (int v = 0; v < 1000; ++v) {
        const int digits = v >= 100 ? 3 : (v >= 10 ? 2 : 1);
        for (int sign = 0; sign < 2; ++sign) {
            char* text = t.texts[sign][v];
            for (int i = 0; i < 4; ++i) {
                text[i] = ' ';
            }
            int rest = v;
            for (int i = 3; i > 3 - digits; --i) {
                text[i] = static_cast<char>('0' + rest % 10);
                rest /= 10;
            }
            if (sign == 1) {
                text[3 - digits] = '-';
            }
        }
    }
    return t;
}
inline constexpr SmallWholeTexts kSmallWholeTexts = makeSmallWholeTexts();

// The 4 characters of a whole number below 1000 (as SmallWholeTexts); the
// sign picks the table by index, not by a branch, which random signs
// would mispredict.
inline const char* smallWholeText(bool negative, std::uint64_t whole) {
    return kSmallWholeTexts.texts[static_cast<unsigned>(negative)][whole];
}

// An integer right-aligned in `width` (at most 20 characters), straight
// to `out` (at least kPadStage + 40 characters); the count written. A
// magnitude below 1000 in a field of at least 4 takes two copies and no
// branch on its digits.
inline int writeIntegerRightAligned(char* out, int width, bool negative, std::uint64_t magnitude) {
    if (magnitude < 1000 && width >= 4 && width <= 20) {
        std::memcpy(out, kBlanks, 16);
        std::memcpy(out + width - 4, smallWholeText(negative, magnitude), 4);
        return width;
    }
    return writeRightAligned(out, width, negative, magnitude, 0, 0);
}

// n / 2^shift rounded to the nearest, ties to even; shift 1 to 127.
// x as m * 2^e exactly (m the significand with its hidden bit for normal
// numbers), and the biased exponent field that tells which kind x is.
struct BinaryDouble {
    std::uint64_t m;
    int e;
    int biased;
};

inline BinaryDouble decomposeDouble(double x) {
    std::uint64_t bits;
    std::memcpy(&bits, &x, sizeof bits);
    const int biased = static_cast<int>((bits >> 52) & 0x7FF);
    const std::uint64_t fraction = bits & ((std::uint64_t(1) << 52) - 1);
    if (biased == 0) {
        return {fraction, -1074, 0};
    }
    return {fraction | (std::uint64_t(1) << 52), biased - 1075, biased};
}

inline unsigned __int128 shiftRoundedToEven(unsigned __int128 n, int shift) {
    using U128 = unsigned __int128;
    U128 q = n >> shift;
    const U128 rest = n & ((static_cast<U128>(1) << shift) - 1);
    const U128 half = static_cast<U128>(1) << (shift - 1);
    if (rest > half || (rest == half && (q & 1) != 0)) {
        ++q;
    }
    return q;
}

// round(|x| * 10^precision), ties to even, split at the point: x is
// m * 2^e exactly, so x * 10^precision is an exact 128-bit product shifted
// by e. For |x| < 10^18 and precision 0 to 15.
inline void splitFixedExact(double x, int precision, std::uint64_t& whole,
                            std::uint64_t& decimals) {
    const auto [m, e, biased] = decomposeDouble(x);
    using U128 = unsigned __int128;
    const U128 n = static_cast<U128>(m) * kPow10[precision];  // below 2^103
    U128 q;
    if (e >= 0) {
        q = n << e;  // |x| < 10^18 keeps e at most 7
    } else if (-e >= 128) {
        q = 0;  // below half a unit of the last decimal
    } else {
        q = shiftRoundedToEven(n, -e);
    }
    const std::uint64_t unit = kPow10[precision];
    if ((q >> 64) == 0) {
        // The usual case, without a 128-bit division.
        const std::uint64_t q64 = static_cast<std::uint64_t>(q);
        whole = q64 / unit;
        decimals = q64 % unit;
    } else {
        whole = static_cast<std::uint64_t>(q / unit);
        decimals = static_cast<std::uint64_t>(q % unit);
    }
}

// Exact powers of ten as doubles.
// The powers of ten that are exact doubles.
inline constexpr double kPow10Double[23] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                            1e8,  1e9,  1e10, 1e11, 1e12, 1e13, 1e14, 1e15,
                                            1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};

// The same without 128-bit arithmetic where the double product |x| * 10^p
// settles it: below 2^40 it is within 2^-13 of the exact product, so when
// it lies no nearer than 2^-12 to a half, its nearest integer is the exact
// product's. False for the rest (the exact split's job).
inline bool splitFixedQuick(double x, int precision, std::uint64_t& whole,
                            std::uint64_t& decimals) {
    const double unit = kPow10Double[precision];
    const double y = std::fabs(x) * unit;
    if (!(y < 0x1p40)) {
        return false;
    }
    // Nearest integer, ties to even: adding and taking away 2^52 leaves no
    // fraction bits below 2^52.
    const double r = (y + 0x1p52) - 0x1p52;
    if (!(std::fabs(y - r) <= 0.5 - 0x1p-12)) {
        return false;
    }
    const auto q = static_cast<std::uint64_t>(r);
    // r / unit is below 2^40 / unit and at least 10^-precision from the
    // next whole number above it unless it is one: the rounded quotient
    // truncates to the exact one.
    whole = static_cast<std::uint64_t>(r / unit);
    decimals = q - whole * kPow10[precision];
    return true;
}

// The fixed text of a finite x with 0 to 15 decimals, correctly rounded
// (ties to even, as printf): x is m * 2^e exactly, so x * 10^precision is an
// exact 128-bit product shifted by e. False, writing nothing, for
// magnitudes of 10^18 and above. The text is right-aligned in `width` at
// `text` (as writeRightAligned).
inline bool writeFixed(char* text, int& length, double x, int precision, int width) {
    if (precision > 15 || !(std::fabs(x) < 1e18)) {
        return false;
    }
    std::uint64_t whole;
    std::uint64_t decimals;
    if (!splitFixedQuick(x, precision, whole, decimals)) {
        splitFixedExact(x, precision, whole, decimals);
    }
    length = writeRightAligned(text, width, std::signbit(x), whole, decimals, precision);
    return true;
}

// Exactly N decimal digits of v (below 10^N) ending at `end`, two at a
// time. Longer runs are split in halves of 8, 4 and 2 digits first, so
// that no division waits on more than a few others.
template <int N>
inline void writeDigitsEndingAt(char* end, std::uint64_t v) {
    if constexpr (N == 1) {
        end[-1] = static_cast<char>('0' + v);
    } else if constexpr (N == 2) {
        std::memcpy(end - 2, kPairs + 2 * v, 2);
    } else {
        constexpr int kLow = N > 8 ? 8 : (N > 4 ? 4 : 2);
        constexpr std::uint64_t kSplit = kLow == 8 ? 100000000 : (kLow == 4 ? 10000 : 100);
        writeDigitsEndingAt<kLow>(end, v % kSplit);
        writeDigitsEndingAt<N - kLow>(end - kLow, v / kSplit);
    }
}

// The blanks before the whole part of writeFixedField's texts for a field
// of `lead` blanks and "%<width>.<precision>f", when it takes them: -1
// otherwise.
inline int fixedFieldPre(int lead, int width, int precision) {
    const int pre = lead + width - precision - 5;
    return pre >= 0 && pre <= 16 ? pre : -1;
}

// `lead` blanks and "%<width>.<P>f" of x, the conversion known for a whole
// column, with pre = fixedFieldPre(lead, width, P): for a finite non-zero
// x whose rounded whole part is below 1000, the blanks, the sign and the
// whole part are two copies and the decimals go two at a time, without a
// branch on the value's digits. -1, writing nothing, for every other x
// (zero, NaN, the infinities, larger values and, up to 8 decimals, a
// product too near a half for the quick rounding): writeFixed's job. `out`
// has room for at least 32 + P characters.
template <int P>
inline int writeFixedField(char* out, double x, int pre) {
    static_assert(P >= 1 && P <= 15, "the decimals the exact split makes");
    std::uint64_t whole;
    std::uint64_t decimals;
    if constexpr (P <= 8) {
        // 1000 * 10^8 is below 2^40, the quick rounding's bound.
        if (!(x != 0) || !splitFixedQuick(x, P, whole, decimals)) {
            return -1;
        }
    } else {
        if (!(x != 0 && std::fabs(x) < 1000)) {
            return -1;
        }
        splitFixedExact(x, P, whole, decimals);
    }
    if (whole >= 1000) {
        return -1;
    }
    std::memcpy(out, kBlanks, 16);
    std::memcpy(out + pre, smallWholeText(std::signbit(x), whole), 4);
    out[pre + 4] = '.';
    writeDigitsEndingAt<P>(out + pre + 5 + P, decimals);
    return pre + 5 + P;
}

// round(|x| * 10^s), ties to even, for a finite x = m * 2^e (m the
// significand); false when s is outside -19 to 22 or the result would not
// fit 64 bits (printf's job then).
inline bool roundScaledDecimal(std::uint64_t m, int e, int s, std::uint64_t& result) {
    using U128 = unsigned __int128;
    U128 q;
    if (s >= 0) {
        if (s > 22) {
            return false;
        }
        // m < 2^53 and 10^22 < 2^74: exact in 128 bits.
        U128 n = static_cast<U128>(m) * kPow10[s > 19 ? 19 : s];
        for (int i = 19; i < s; ++i) {
            n *= 10;
        }
        if (e >= 0) {
            if (e > 60 || (n >> (127 - e)) != 0) {
                return false;
            }
            q = n << e;
        } else if (-e >= 128) {
            return false;
        } else {
            q = shiftRoundedToEven(n, -e);
        }
    } else {
        const int d = -s;
        if (d > 19) {
            return false;
        }
        U128 n = m;
        U128 divisor = kPow10[d];
        if (e >= 0) {
            if (e > 74) {
                return false;
            }
            n <<= e;
        } else {
            if (-e > 60) {
                return false;
            }
            divisor <<= -e;  // below 2^124
        }
        q = n / divisor;
        const U128 rest = n - q * divisor;
        if (rest * 2 > divisor || (rest * 2 == divisor && (q & 1) != 0)) {
            ++q;
        }
    }
    if ((q >> 64) != 0) {
        return false;
    }
    result = static_cast<std::uint64_t>(q);
    return true;
}

// round(m * 10^s / 2^shift), ties to even, for a non-zero m, s 0 to 19
// and shift 1 to 127 where the result is below 2^63: one product, one
// shift, and the rounding (as likely up as down) without a branch.
inline std::uint64_t roundedScaledShift(std::uint64_t m, int s, int shift) {
    using U128 = unsigned __int128;
    const U128 n = static_cast<U128>(m) * kPow10[s];
    // The quotient by half the divisor: the quotient, and the half in its
    // lowest bit.
    const std::uint64_t twice = static_cast<std::uint64_t>(n >> (shift - 1));
    const std::uint64_t q = twice >> 1;
    // A tie when nothing lies below the half: m * 10^s ends in ctz(m) + s
    // zero bits.
    const bool tie = __builtin_ctzll(m) + s >= shift - 1;
    return q + (twice & 1 & (static_cast<std::uint64_t>(!tie) | q));
}

// floor(log2 * log10(2)) for |log2| below 1650: for 2^log2 <= |x| <
// 2^(log2 + 1), floor(log10 |x|) or one less.
constexpr int floorLog10Pow2(int log2) {
    return (log2 * 78913) >> 18;
}

// The `digits` significant decimals of a finite non-zero |x| (1 to 17),
// correctly rounded, and the decimal exponent of the first: |x| ~ d.ddd *
// 10^exponent. False when out of the exact arithmetic's reach.
// Inlined into its one caller: a call would cost a fifth of the digits.
[[gnu::always_inline]] inline bool significantDigits(double x, int digits, std::uint64_t& value,
                                                     int& exponent) {
    const auto [m, e, biased] = decomposeDouble(x);
    if (m == 0 || digits < 1 || digits > 17) {
        return false;
    }
    // floor(log2 |x|), and from it floor(log10 |x|) or one less.
    const int log2 = e + 63 - __builtin_clzll(m);
    int k = floorLog10Pow2(log2);
    const int s = digits - 1 - k;
    if (s >= 1 && s <= 19 && e < 0 && e > -128) {
        // The usual case: |x| * 10^s is m * 10^s / 2^-e exactly, below
        // 10^(digits + 1); when k was one too small, once more with s - 1.
        std::uint64_t q = roundedScaledShift(m, s, -e);
        if (q >= kPow10[digits]) {
            ++k;
            q = roundedScaledShift(m, s - 1, -e);
        }
        if (q == kPow10[digits]) {
            q = kPow10[digits - 1];
            ++k;
        }
        value = q;
        exponent = k;
        return true;
    }
    std::uint64_t d = 0;
    if (!roundScaledDecimal(m, e, s, d)) {
        return false;
    }
    if (d >= kPow10[digits]) {
        ++k;
        if (!roundScaledDecimal(m, e, digits - 1 - k, d)) {
            return false;
        }
    }
    value = d;
    exponent = k;
    return true;
}

// Eight decimal digits of v < 10^8 as characters, the first in the lowest
// byte: the halves, pairs and single digits split by multiplications inside
// the lanes of one word (x * 10486 >> 20 is x / 100 below 10^4, x * 103 >>
// 10 is x / 10 below 100), with no chain of divisions.
inline std::uint64_t eightDigits(std::uint32_t v) {
    std::uint64_t x = (v / 10000) | (static_cast<std::uint64_t>(v % 10000) << 32);
    const std::uint64_t hundreds = ((x * 10486) >> 20) & 0x0000007F0000007FULL;
    x = hundreds | ((x - hundreds * 100) << 16);
    const std::uint64_t tens = ((x * 103) >> 10) & 0x000F000F000F000FULL;
    x = tens | ((x - tens * 10) << 8);
    return x | 0x3030303030303030ULL;
}

// Sixteen characters, the first in the lowest byte.
using Chars16 = unsigned __int128;

// The sixteen decimal digits of v < 10^16, leading zeros kept.
inline Chars16 sixteenDigits(std::uint64_t v) {
    const std::uint64_t high = v / 100000000;
    return static_cast<Chars16>(eightDigits(static_cast<std::uint32_t>(v - high * 100000000)))
               << 64 |
           eightDigits(static_cast<std::uint32_t>(high));
}

#if defined(__SSE2__)

// c, hidden from the compiler's constant folding: a multiplication by it
// stays one instruction instead of becoming several shifts and additions.
inline __m128i opaque(__m128i c) {
    __asm__("" : "+x"(c));
    return c;
}

// The digits of each 64-bit lane's value (below 10^8), as the characters
// of the first lane's eight and the second's: each value split in halves
// of four digits (x * 0xd1b71759 >> 45 is x / 10^4 below 2^32), the halves
// in pairs (x * 5243 >> 19 is x / 100 below 10^4), the pairs in digits
// (x * 6554 >> 16 is x / 10 below 100), all lanes at once. The N registers
// of `v` go through each step side by side: every step waits on the one
// before, so the registers' chains overlap instead of running one after
// another.
template <int N>
[[gnu::always_inline]] inline void laneDigitChars(__m128i (&v)[N]) {
    const __m128i tenThousand = _mm_set1_epi32(10000);
    const __m128i hundred = opaque(_mm_set1_epi16(100));
    const __m128i ten = opaque(_mm_set1_epi16(10));
    __m128i high[N];
    #pragma GCC unroll 4
    for (int j = 0; j < N; ++j) {
        high[j] = _mm_srli_epi64(_mm_mul_epu32(v[j], _mm_set1_epi32(-776530087)), 45);
    }
    #pragma GCC unroll 4
    for (int j = 0; j < N; ++j) {
        const __m128i low = _mm_sub_epi32(v[j], _mm_mul_epu32(high[j], tenThousand));
        v[j] = _mm_or_si128(high[j], _mm_slli_epi64(low, 32));
    }
    #pragma GCC unroll 4
    for (int j = 0; j < N; ++j) {
        high[j] = _mm_srli_epi16(_mm_mulhi_epu16(v[j], _mm_set1_epi16(5243)), 3);
    }
    #pragma GCC unroll 4
    for (int j = 0; j < N; ++j) {
        const __m128i low = _mm_sub_epi16(v[j], _mm_mullo_epi16(high[j], hundred));
        v[j] = _mm_or_si128(high[j], _mm_slli_epi32(low, 16));
    }
    #pragma GCC unroll 4
    for (int j = 0; j < N; ++j) {
        high[j] = _mm_mulhi_epu16(v[j], _mm_set1_epi16(6554));
    }
    #pragma GCC unroll 4
    for (int j = 0; j < N; ++j) {
        const __m128i units = _mm_sub_epi16(v[j], _mm_mullo_epi16(high[j], ten));
        v[j] = _mm_or_si128(_mm_or_si128(high[j], _mm_slli_epi16(units, 8)), _mm_set1_epi8('0'));
    }
}

inline __m128i laneDigitChars(__m128i v) {
    __m128i one[1] = {v};
    laneDigitChars(one);
    return one[0];
}

#endif

// The `count` (1 to 16) digits of v < 10^count from the lowest byte on,
// zeros after them up to the eighth or sixteenth byte: the digits of v *
// 10^(8 or 16 - count), half the work for up to eight.
inline Chars16 leftAlignedDigits(std::uint64_t v, int count) {
    return count <= 8 ? eightDigits(static_cast<std::uint32_t>(v * kPow10[8 - count]))
                      : sixteenDigits(v * kPow10[16 - count]);
}

// The characters from the `skip`th on (0 to 15), zero bytes after them.
inline Chars16 charsFrom(Chars16 text, int skip) {
    return text >> (8 * skip);
}

inline void storeChars(char* p, Chars16 text) {
    std::memcpy(p, &text, sizeof text);
}

// Blanks at out for a pad of `pad` characters (16 stored at least).
inline void padBlanks(char* out, int pad) {
    if (pad <= 16) {
        std::memcpy(out, kBlanks, 16);
    } else {
        std::memset(out, ' ', static_cast<std::size_t>(pad));
    }
}

// "e+dd" or "e-ddd" at p, as printf (at least two exponent digits); the
// count of characters.
inline int writeExponent(char* p, int exponent) {
    const unsigned a = static_cast<unsigned>(exponent < 0 ? -exponent : exponent);
    *p++ = 'e';
    *p++ = exponent < 0 ? '-' : '+';
    if (a >= 100) {
        *p++ = static_cast<char>('0' + a / 100);
    }
    std::memcpy(p, kPairs + 2 * (a % 100), 2);
    return a >= 100 ? 5 : 4;
}

// "%<width>.<precision>e" and "...g" of a finite x, printf's text made from
// its exactly rounded digits, straight to its place in `out` (padded in
// `width`, at least kPadStage + 64 characters of room); -1 when declined.
inline int writeScientificOrGeneral(char* out, double x, char conversion, int precision,
                                    int width) {
    const bool general = conversion == 'g';
    const int digits = general ? (precision == 0 ? 1 : precision) : precision + 1;
    if (digits > 17 || width > 200 || !std::isfinite(x)) {
        return -1;
    }
    std::uint64_t value = 0;
    int exponent = 0;
    if (x != 0 && !significantDigits(x, digits, value, exponent)) {
        return -1;
    }
    // The first digit, and the others from the lowest byte of `rest` on:
    // the digits are made left-aligned (value * 10^(8 or 16 - digits)), so
    // that the shifts are constant; zeros follow them, then zero bytes.
    char first;
    Chars16 rest;
    if (digits == 17) {
        const std::uint64_t lead = value / kPow10[16];
        first = static_cast<char>('0' + lead);
        rest = sixteenDigits(value - lead * kPow10[16]);
    } else {
        const Chars16 all = leftAlignedDigits(value, digits);
        first = static_cast<char>(all);
        rest = all >> 8;
    }
    const int negative = std::signbit(x) ? 1 : 0;
    int kept = digits;
    if (general) {
        // Trailing zeros go: every "0" and zero byte at the top of `rest`
        // is a zero byte of its low nibbles.
        const Chars16 z =
            rest & (static_cast<Chars16>(0x0F0F0F0F0F0F0F0FULL) << 64 | 0x0F0F0F0F0F0F0F0FULL);
        const auto high = static_cast<std::uint64_t>(z >> 64);
        const auto low = static_cast<std::uint64_t>(z);
        const int top =
            high != 0 ? __builtin_clzll(high) : (low != 0 ? 64 + __builtin_clzll(low) : 128);
        kept = 17 - top / 8;
    }
    if (!general || exponent < -4 || exponent >= digits) {
        const int decimals = general ? kept - 1 : digits - 1;
        const int a = exponent < 0 ? -exponent : exponent;
        const int length = negative + 1 + (decimals > 0 ? decimals + 1 : 0) + (a >= 100 ? 5 : 4);
        const int pad = width > length ? width - length : 0;
        padBlanks(out, pad);
        char* p = out + pad + negative;
        out[pad] = '-';
        p[0] = first;
        if (decimals > 0) {
            p[1] = '.';
            storeChars(p + 2, rest);
            p += decimals + 2;
        } else {
            p += 1;
        }
        writeExponent(p, exponent);
        return pad + length;
    }
    if (exponent >= 0) {
        const int decimals = kept - 1 - exponent > 0 ? kept - 1 - exponent : 0;
        const int length = negative + exponent + 1 + (decimals > 0 ? decimals + 1 : 0);
        const int pad = width > length ? width - length : 0;
        padBlanks(out, pad);
        char* p = out + pad + negative;
        out[pad] = '-';
        p[0] = first;
        storeChars(p + 1, rest);
        if (decimals > 0) {
            p[exponent + 1] = '.';
            storeChars(p + exponent + 2, charsFrom(rest, exponent));
        }
        return pad + length;
    }
    // 0.000ddd: up to three zeros after the point, then the kept digits.
    const int decimals = kept - 1 - exponent;
    const int length = negative + 2 + decimals;
    const int pad = width > length ? width - length : 0;
    padBlanks(out, pad);
    char* p = out + pad + negative;
    out[pad] = '-';
    std::memcpy(p, "0.000000", 8);
    p += 1 - exponent;
    p[0] = first;
    storeChars(p + 1, rest);
    return pad + length;
}

// Formats one value by a parsed conversion into `out` (at least 330
// characters); -1 when the conversion is not one of the fast ones.
template <class V>
int formatBareConversion(char* out, const FastConversion& conv, const V& value) {
    if constexpr (!std::is_arithmetic_v<V> || std::is_same_v<V, bool> || std::is_same_v<V, char> ||
                  std::is_same_v<V, signed char> || std::is_same_v<V, unsigned char>) {
        return -1;
    } else {
        char text[kStaged];
        std::to_chars_result r{};
        if constexpr (std::is_floating_point_v<V>) {
            const double x = static_cast<double>(value);
            if (conv.modifier != 0 || conv.precision < 0 || !std::isfinite(x)) {
                return -1;
            }
            std::chars_format form;
            switch (conv.conversion) {
                case 'f':
                    form = std::chars_format::fixed;
                    // A fixed text of a huge value can be long: printf's job.
                    if (std::fabs(x) >= 1e60) {
                        return -1;
                    }
                    break;
                case 'e':
                    form = std::chars_format::scientific;
                    break;
                case 'g':
                    form = std::chars_format::general;
                    break;
                default:
                    return -1;
            }
            int length = 0;
            if (form == std::chars_format::fixed &&
                writeFixed(out, length, x, conv.precision, conv.width)) {
                return length;
            }
            if (form != std::chars_format::fixed) {
                length = writeScientificOrGeneral(out, x, conv.conversion, conv.precision,
                                                  conv.width);
                if (length >= 0) {
                    return length;
                }
            }
            r = std::to_chars(text, text + sizeof text, x, form, conv.precision);
        } else {
            if (conv.precision >= 0) {
                return -1;
            }
            const char c = conv.conversion;
            const char m = conv.modifier;
            // Exactly the type that printf reads for the modifier.
            const bool matches = (m == 'l' && c == 'd' && std::is_same_v<V, long>) ||
                                 (m == 'l' && c == 'u' && std::is_same_v<V, unsigned long>) ||
                                 (m == 'L' && c == 'd' && std::is_same_v<V, long long>) ||
                                 (m == 'L' && c == 'u' && std::is_same_v<V, unsigned long long>) ||
                                 (m == 0 && c == 'd' && std::is_same_v<V, int>) ||
                                 (m == 0 && c == 'u' && std::is_same_v<V, unsigned int>) ||
                                 (m == 'h' && (c == 'd' || c == 'u') && std::is_same_v<V, int>);
            if (!matches) {
                return -1;
            }
            if (m == 'h') {
                // printf converts the promoted int back to short.
                r = c == 'd' ? std::to_chars(text, text + sizeof text, static_cast<short>(value))
                             : std::to_chars(text, text + sizeof text,
                                             static_cast<unsigned short>(value));
            } else {
                r = std::to_chars(text, text + sizeof text, value);
            }
        }
        if (r.ec != std::errc()) {
            return -1;
        }
        return paddedFromStage(out, text, static_cast<int>(r.ptr - text), conv.width);
    }
}

// The same after the conversion's leading blanks.
template <class V>
int formatWithConversion(char* out, const FastConversion& conv, const V& value) {
    const int n = formatBareConversion(out + conv.lead, conv, value);
    if (n < 0) {
        return -1;
    }
    if (conv.lead != 0) {
        std::memset(out, ' ', static_cast<std::size_t>(conv.lead));
    }
    return conv.lead + n;
}

// "%<width>.<precision>fe-%03d" (or "e+") of a finite mantissa and an
// exponent magnitude below 1000, the engineering text, into `out` (at least
// kPadStage + 64 characters); -1 when declined (printf's job then).
// Inlined into the element's text: a call would cost a tenth of it.
[[gnu::always_inline]] inline int formatEngineering(char* out, double mantissa, int width,
                                                    int precision, bool negativeExponent,
                                                    unsigned magnitude) {
    if (magnitude >= 1000 || width > 40 || precision < 0) {
        return -1;
    }
    // The usual mantissa: round(|m| * 10^precision) exactly, its digits
    // (at most 16) written in place with the point among them.
    const auto [m, e, biased] = decomposeDouble(mantissa);
    std::uint64_t q = 0;
    bool scaled = false;
    // The digits written, "0" before the point at least.
    int count = precision + 1;
    if (precision > 15) {
        // printf's
    } else if (biased == 0 || biased == 0x7FF) {
        scaled = mantissa == 0;  // subnormals, NaN and the infinities go the other way
    } else if (e < 0 && e > -128 && std::fabs(mantissa) < 1e3) {
        q = roundedScaledShift(m, precision, -e);  // below 10^18
        // The whole digits from the mantissa itself, one more where the
        // rounding carries: known before q, so not waiting for it.
        const double a = std::fabs(mantissa);
        count += static_cast<int>(a >= 10) + static_cast<int>(a >= 100);
        count += static_cast<int>(q >= kPow10[count]);
        scaled = true;
    } else {
        scaled = roundScaledDecimal(m, e, precision, q);
        // Counted without a loop: floor(log10(2^bitsUsed)) is below 20.
        const int bitsUsed = 64 - __builtin_clzll(q | 1);
        const int digits = (bitsUsed * 1233) >> 12;
        count = std::max(count, digits + static_cast<int>(q >= kPow10[digits]));
    }
    if (count > 16) {
        count = 16;  // q >= 10^16: the fallback's
    }
    int length = 0;
    char* p;
    if (scaled && q < kPow10[count]) {
        const int negative = std::signbit(mantissa) ? 1 : 0;
        length = negative + count + (precision > 0 ? 1 : 0);
        const int pad = width > length ? width - length : 0;
        padBlanks(out, pad);
        p = out + pad + negative;
        out[pad] = '-';
        const Chars16 text = leftAlignedDigits(q, count);
        const int whole = count - precision;
        storeChars(p, text);
        if (precision > 0) {
            p[whole] = '.';
            storeChars(p + whole + 1, charsFrom(text, whole));
        }
        p = out + pad + length;
    } else {
        if (!writeFixed(out, length, mantissa, precision, width)) {
            return -1;
        }
        p = out + length;
    }
    *p++ = 'e';
    *p++ = negativeExponent ? '-' : '+';
    *p++ = static_cast<char>('0' + magnitude / 100);
    std::memcpy(p, kPairs + 2 * (magnitude % 100), 2);
    return static_cast<int>(p + 2 - out);
}

// The text of a format whose conversions are all "%[-][width].0f" of whole
// values below 10^15 in magnitude (the ratios' formats), with literal text
// around them, into `out` (at least 256 characters); -1 when the format or
// a value is not of that kind, or the values do not match the conversions.
inline int formatWholeValues(char* out, const char* format, const double* values, int count) {
    int n = 0;
    int k = 0;
    for (const char* p = format; *p != '\0';) {
        if (n > 128) {
            return -1;
        }
        if (*p != '%') {
            out[n++] = *p++;
            continue;
        }
        ++p;
        const bool left = *p == '-';
        if (left) {
            ++p;
        }
        if (*p == '0') {
            return -1;  // the flag for leading zeros
        }
        int width = 0;
        for (; *p >= '0' && *p <= '9'; ++p) {
            width = width * 10 + (*p - '0');
            if (width > 64) {
                return -1;
            }
        }
        if (p[0] != '.' || p[1] != '0' || p[2] != 'f' || k == count) {
            return -1;
        }
        p += 3;
        const double v = values[k++];
        const double a = std::fabs(v);
        if (!(a < 1e15)) {
            return -1;
        }
        const auto whole = static_cast<std::uint64_t>(a);
        if (static_cast<double>(whole) != a) {
            return -1;
        }
        // "-0" too, as printf. The digits go straight to their places.
        const bool negative = std::signbit(v);
        if (!left) {
            n += writeRightAligned(out + n, width, negative, whole, 0, 0);
            continue;
        }
        const int length = writeRightAligned(out + n, 0, negative, whole, 0, 0);
        n += length;
        if (length < width) {
            const int pad = width - length;
            if (pad <= 16) {
                std::memcpy(out + n, kBlanks, 16);
            } else {
                std::memset(out + n, ' ', static_cast<std::size_t>(pad));
            }
            n += pad;
        }
    }
    return k == count ? n : -1;
}

// The same from the format text.
template <class V>
int formatFast(char* out, const std::string& format, const V& value) {
    FastConversion conv;
    if (!parseFastConversion(format, conv)) {
        return -1;
    }
    return formatWithConversion(out, conv, value);
}

}  // namespace services::io::printf_detail
