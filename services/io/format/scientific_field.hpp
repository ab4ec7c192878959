#pragma once

// "%<width>.<P>e" of a column whose conversion is known for the whole
// display (the E forms: 4 decimals in short, 7 for single and 15 for
// double data in long), made by a loop compiled for its precision. For a
// normal value with a two-digit exponent in the usual range the digits
// are rounded without the general conversion's set-up and second product,
// the text is a few whole-word stores, and its blanks one store; every
// other value is declined, left to writeScientificOrGeneral.

#include <cmath>
#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "services/io/format/printf_fast.hpp"

namespace services::io::printf_detail {

// The blanks before the first digit of writeScientificField's texts for
// "%<width>.<precision>e" (the minus in the last of them), when its one
// store of blanks covers them: -1 otherwise.
inline int scientificFieldPre(int width, int precision) {
    const int pre = width - precision - 6;
    return pre >= 1 && pre <= 16 ? pre : -1;
}

namespace scientific_detail {

// "e-99" to "e+99", entry k + 99 for the exponent k.
struct ExponentTexts {
    char texts[199][4];
};
constexpr ExponentTexts makeExponentTexts() {
    ExponentTexts t{};
    for (int k = -99; k <= 99; ++k) {
        char* text = t.texts[k + 99];
        const int a = k < 0 ? -k : k;
        text[0] = 'e';
        text[1] = k < 0 ? '-' : '+';
        text[2] = static_cast<char>('0' + a / 10);
        text[3] = static_cast<char>('0' + a % 10);
    }
    return t;
}
inline constexpr ExponentTexts kExponentTexts = makeExponentTexts();

// round(y), ties to even, for 0 <= y < 2^51 (no fraction bits are left
// below 2^52), in `q` unless y is a half: false then.
inline bool roundedOffHalf(double y, std::uint64_t& q) {
    const double r = (y + 0x1p52) - 0x1p52;
    if (!(std::fabs(y - r) < 0.5)) {
        return false;
    }
    q = static_cast<std::uint64_t>(static_cast<std::int64_t>(r));  // the quicker conversion
    return true;
}

// The P + 1 significant digits of a = |x| (x normal, its binary exponent
// log2) rounded, as q in [10^P, 10^(P+1)], and floor(log10 a) in k, by
// double arithmetic: y = |x| * 10^(P - k) is one correct rounding of the
// exact product (10^s is an exact double, or the quotient by one), and
// below 2^51 every half between two integers is a double too, so rounding
// never moves y across one: y rounds to the exact product's integer unless
// y is that half itself (false then, and for magnitudes that need an
// inexact power). The estimate k is floor(log10 a) or one less; both
// candidates are made and one is picked, without a branch on the value;
// the comparison with 10^(P+1), a double, is as exact, except for a
// product that rounds to 10^(P+1) from just below, which gives the same
// text either way.
template <int P>
inline bool quickDigits(double a, int log2, std::uint64_t& q, int& k) {
    static_assert(P >= 1 && P <= 7, "the digits of one word");
    k = floorLog10Pow2(log2);
    const int s = P - k;
    double high;
    double low;
    if (s >= 1 && s <= 22) {
        high = a * kPow10Double[s];
        low = a * kPow10Double[s - 1];
    } else if (s <= 0 && s >= -21) {
        high = a / kPow10Double[-s];
        low = a / kPow10Double[1 - s];
    } else {
        return false;
    }
    const bool over = high >= kPow10Double[P + 1];
    k += over ? 1 : 0;
    return roundedOffHalf(over ? low : high, q);
}

// The same exactly, for up to 16 digits: x = m * 2^e, and |x| * 10^s is
// m * 10^s / 2^-e, rounded by roundedScaledShift. The estimate is settled
// by the double product with 10^s (exact for s <= 22), which is above
// 10^(P+1) only when the exact one is above it too; on the bound itself
// the exact one lies within 1 of it (half the spacing of doubles there at
// most), so that rounded it is at most 10^(P+1) + 1, and with one digit
// less it is 10^P. False for an estimate outside P - 19 to P - 1 (other
// powers); within it, 2^-60 <= |x| < 2^50 keeps the shift -e between 3
// and 112.
template <int P>
inline bool exactDigits(double a, std::uint64_t m, int e, int log2, std::uint64_t& q, int& k) {
    static_assert(P >= 1 && P <= 15, "the digits of two words");
    k = floorLog10Pow2(log2);
    const int s = P - k;
    if (!(s >= 1 && s <= 19)) {
        return false;
    }
    const int over = a * kPow10Double[s] > kPow10Double[P + 1] ? 1 : 0;
    k += over;
    q = roundedScaledShift(m, s - over, -e);
    return true;
}


// The digits of q (P + 1 of them, left-aligned in sixteen characters,
// zeros after them) stored from p + 1 on, then the first digit and the
// point over p[0] and p[1].
template <int P>
inline void writeDigitsWithPoint(char* p, std::uint64_t q) {
    char first;
#if defined(__SSE2__)
    __m128i chars;
    if constexpr (P <= 7) {
        chars = laneDigitChars(_mm_cvtsi32_si128(static_cast<int>(q * kPow10[7 - P])));
    } else {
        const std::uint64_t all = q * kPow10[15 - P];
        const std::uint64_t lead = all / 100000000;
        chars = laneDigitChars(_mm_set_epi64x(static_cast<long long>(all - lead * 100000000),
                                          static_cast<long long>(lead)));
    }
    _mm_storeu_si128(reinterpret_cast<__m128i*>(p + 1), chars);
    first = static_cast<char>(_mm_cvtsi128_si32(chars));
#else
    const Chars16 chars = P <= 7 ? Chars16(eightDigits(static_cast<std::uint32_t>(q * kPow10[7 - P])))
                                 : sixteenDigits(q * kPow10[15 - P]);
    storeChars(p + 1, chars);
    first = static_cast<char>(chars);
#endif
    p[0] = first;
    p[1] = '.';
}

// The sign (a minus for a `negative` of 1, a blank for 0), the digits of q
// (P + 1 of them) with the point after the first, and "e<sign><two
// digits>" of k, after `pre` blanks.
template <int P>
inline int writeScientificText(char* out, int pre, unsigned negative, std::uint64_t q, int k) {
    std::memcpy(out, kBlanks, 16);
    out[pre - 1] = static_cast<char>(' ' + ('-' - ' ') * negative);
    char* const p = out + pre;
    writeDigitsWithPoint<P>(p, q);
    std::memcpy(p + P + 2, kExponentTexts.texts[k + 99], 4);
    return pre + P + 6;
}

}  // namespace scientific_detail

// "%<width>.<P>e" of x, the conversion known for a whole column, with
// pre = scientificFieldPre(width, P): printf's text for a normal x whose
// decimal exponent, as estimated from its binary one, lies where 10^(P-k)
// is an exact double (about 10^(P-22) <= |x| < 10^(P+22)) up to 7
// decimals, or in 10^(P-19) <= |x| < 10^P for more; every such text has a
// two-digit exponent. -1, writing nothing, for every other x (zero,
// subnormals, NaN, the infinities, other magnitudes and, up to 7 decimals,
// double products that are a half): writeScientificOrGeneral's job. `out`
// has room for at least pre + P + 22 characters.
template <int P>
[[gnu::always_inline]] inline int writeScientificField(char* out, double x, int pre) {
    using namespace scientific_detail;
    const auto [m, e, biased] = decomposeDouble(x);
    // floor(log2 |x|) for a normal x; zero, subnormals, NaN and the
    // infinities give -1023 or 1024, whose estimates (-308, 308) are out of
    // every range the digits take.
    const int log2 = biased - 1023;
    std::uint64_t q = 0;
    int k = 0;
    bool made;
    if constexpr (P <= 7) {
        made = quickDigits<P>(std::fabs(x), log2, q, k);
    } else {
        made = exactDigits<P>(std::fabs(x), m, e, log2, q, k);
    }
    if (!made) {
        return -1;
    }
    if (q >= kPow10[P + 1]) {
        // Rounded up to a new digit (or, up to 10^(P+1) + 1, taken with one
        // digit too many): 1 and P zeros, one power higher.
        q = kPow10[P];
        ++k;
    }
    std::uint64_t bits;
    std::memcpy(&bits, &x, sizeof bits);
    return writeScientificText<P>(out, pre, static_cast<unsigned>(bits >> 63), q, k);
}

}  // namespace services::io::printf_detail
