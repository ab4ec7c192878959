#pragma once

// "%<width>.<P>e" of a column whose conversion is known for the whole
// display (the E forms: 4 decimals in short, 7 for single and 15 for
// double data in long), made by a loop compiled for its precision. For a
// normal value with a two-digit exponent in the usual range the digits
// are rounded without the general conversion's set-up and second product,
// the text is a few whole-word stores, and its blanks one store; every
// other value is declined, left to writeScientificOrGeneral.

#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>

#include <emmintrin.h>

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

// For |x| in a binade [2^L, 2^(L + 1)) with L from kFirstExactBinade to
// kLastExactBinade, what settles its P + 1 significant digits without a
// shift by a variable count: the decimal exponent is `exponent` or, from
// the least double not below 10^(exponent + 1) on (its bits in
// `decadeBits`), one more; and with the significand m at the top of a
// word (m << 11, the bits of x shifted up and the hidden bit set),
// (m << 11) * scale[up] is |x| * 10^(P - exponent - up) times 2^64
// exactly, its high word the whole part and its low word the fraction.
struct ExactBinade {
    std::uint64_t scale[2];
    std::uint64_t decadeBits;
    int exponent;
};

// From 2^-12 (a little below it, the scales would need 10^20) to the last binade
// whose decimal exponent can be below P (above it, P + 1 digits before
// the point would need 10^-1): 2^49 for P = 15.
inline constexpr int kFirstExactBinade = -12;
constexpr int lastExactBinade(int p) {
    int log2 = 0;
    while (floorLog10Pow2(log2 + 1) < p) {
        ++log2;
    }
    return log2;
}
template <int P>
inline constexpr int kExactBinadeCount = lastExactBinade(P) - kFirstExactBinade + 1;

// The least double not below 10^j, j from -4 to 22: the nearest one, or
// the next above it when the nearest lies below (compared exactly: d =
// f * 2^-g is below 10^-n when f * 10^n < 2^g).
constexpr std::uint64_t decadeStartBits(int j) {
    if (j >= 0) {
        return std::bit_cast<std::uint64_t>(kPow10Double[j]);
    }
    const double nearest = 1.0 / kPow10Double[-j];
    const std::uint64_t bits = std::bit_cast<std::uint64_t>(nearest);
    const std::uint64_t f = (bits & ((std::uint64_t(1) << 52) - 1)) | (std::uint64_t(1) << 52);
    const int g = 1075 - static_cast<int>(bits >> 52);
    const bool below = static_cast<unsigned __int128>(f) * kPow10[-j] <
                       static_cast<unsigned __int128>(1) << g;
    return bits + (below ? 1 : 0);
}

// 10^s * 2^shift as a whole number, or 0 where it is none or needs more
// than 64 bits.
constexpr std::uint64_t scaledPow10(int s, int shift) {
    if (s < 0 || s > 19) {
        return 0;
    }
    const unsigned __int128 p = kPow10[s];
    if (shift < 0) {
        const unsigned __int128 dropped = (static_cast<unsigned __int128>(1) << -shift) - 1;
        return (p & dropped) == 0 ? static_cast<std::uint64_t>(p >> -shift) : 0;
    }
    const unsigned __int128 scaled = p << shift;
    return (scaled >> 64) == 0 ? static_cast<std::uint64_t>(scaled) : 0;
}

template <int P>
constexpr auto makeExactBinades() {
    struct Table {
        ExactBinade entries[kExactBinadeCount<P>];
        bool fits = true;
    } t{};
    for (int i = 0; i < kExactBinadeCount<P>; ++i) {
        const int log2 = kFirstExactBinade + i;
        ExactBinade& b = t.entries[i];
        b.exponent = floorLog10Pow2(log2);
        b.decadeBits = decadeStartBits(b.exponent + 1);
        // (m << 11) * 2^(log2 - 52 - 11) * 10^s * 2^64: the scale is 10^s
        // * 2^(log2 + 1), whole since 10^s holds at least -(log2 + 1)
        // factors of 2 from 2^-12 on.
        for (int up = 0; up < 2; ++up) {
            b.scale[up] = scaledPow10(P - b.exponent - up, log2 + 1);
            t.fits = t.fits && b.scale[up] != 0;
        }
    }
    return t;
}
template <int P>
inline constexpr auto kExactBinades = makeExactBinades<P>();

// The significand of a normal x with its hidden bit, shifted to the top
// of a word (m << 11), from x's bits.
inline std::uint64_t significandOnTop(std::uint64_t bits) {
    return bits << 11 | std::uint64_t(1) << 63;
}

// scale[up], both read before up is known and one picked by a conditional
// move: a load indexed by up would wait on the comparison that makes it,
// and a branch would be mispredicted where a binade holds two decades'
// values. The empty asm keeps the compiler from folding the two loads
// back into the one that waits.
inline std::uint64_t pickedScale(const std::uint64_t (&scale)[2], unsigned up) {
    std::uint64_t lower = scale[0];
    std::uint64_t higher = scale[1];
    __asm__("" : "+r"(lower), "+r"(higher));
    return up != 0 ? higher : lower;
}

// The whole part of n / 2^64 rounded, ties to even: up when the fraction
// is above a half, or a half and the whole part odd, exactly when fraction
// + (half - 1) + (whole & 1) carries (the sum compared with the fraction:
// an overflow check would make the compiler keep the product in memory).
inline std::uint64_t roundedToEven(unsigned __int128 n) {
    const auto whole = static_cast<std::uint64_t>(n >> 64);
    const auto fraction = static_cast<std::uint64_t>(n);
    constexpr std::uint64_t kBelowHalf = (std::uint64_t(1) << 63) - 1;
    const std::uint64_t sum = fraction + (kBelowHalf + (whole & 1));
    return whole + static_cast<std::uint64_t>(sum < fraction);
}

// The place in the binades' tables of the binade of a magnitude's bits;
// beyond the tables' ends for every other.
inline unsigned binadeIndex(std::uint64_t magnitude) {
    return static_cast<unsigned>(magnitude >> 52) - (1023 + kFirstExactBinade);
}

// The P + 1 significant digits of x (its bits, the sign cleared in
// `magnitude`) rounded exactly, ties to even, as q in [10^P, 10^(P + 1)],
// and the decimal exponent k, by one 64x64-bit product read from the
// binade's table; false for a binade outside it.
template <int P>
inline bool binadeDigits(std::uint64_t magnitude, std::uint64_t& q, int& k) {
    static_assert(kExactBinades<P>.fits, "every scale within 64 bits");
    const unsigned index = binadeIndex(magnitude);
    if (index >= static_cast<unsigned>(kExactBinadeCount<P>)) {
        return false;
    }
    const ExactBinade& b = kExactBinades<P>.entries[index];
    const auto up = static_cast<unsigned>(magnitude >= b.decadeBits);
    q = roundedToEven(static_cast<unsigned __int128>(significandOnTop(magnitude)) *
                      pickedScale(b.scale, up));
    k = b.exponent + static_cast<int>(up);
    return true;
}

// What an exponent field of P decimals reads of its binade: the scales of
// ExactBinade, the exponent texts ("e<sign><two digits>") of the two
// decades, and the bits of the least double whose P + 1 digits at the
// lower scale round to 10^(P + 1): from it on the higher scale holds them
// (at most 10^P - 1/20 rounds up to 10^P), so that no rounding carries
// into a further digit.
struct ScientificBinade {
    std::uint64_t scale[2];
    std::uint64_t roundingBits;
    char exponentTexts[2][4];
};

template <int P>
constexpr auto makeScientificBinades() {
    using U128 = unsigned __int128;
    struct Table {
        ScientificBinade entries[kExactBinadeCount<P>];
        bool carryFree = true;
    } t{};
    // n / 2^64 rounds to 10^(P + 1) from n = 10^(P + 1) * 2^64 - 2^63 on
    // (a tie goes to the even 10^(P + 1)).
    const U128 roundsUp = (static_cast<U128>(kPow10[P + 1]) << 64) - (static_cast<U128>(1) << 63);
    for (int i = 0; i < kExactBinadeCount<P>; ++i) {
        const ExactBinade& exact = kExactBinades<P>.entries[i];
        ScientificBinade& b = t.entries[i];
        const std::uint64_t first = static_cast<std::uint64_t>(1023 + kFirstExactBinade + i) << 52;
        for (int up = 0; up < 2; ++up) {
            b.scale[up] = exact.scale[up];
            for (int c = 0; c < 4; ++c) {
                b.exponentTexts[up][c] = kExponentTexts.texts[exact.exponent + up + 99][c];
            }
        }
        // The least significand m (with its hidden bit) whose (m << 11) *
        // scale[0] is not below roundsUp; past the binade, the next one's
        // first bits, which no magnitude of the binade reaches.
        const U128 topBound = (roundsUp + exact.scale[0] - 1) / exact.scale[0];
        const U128 m = (topBound + 2047) >> 11;
        const bool inside = m < (static_cast<U128>(1) << 53);
        b.roundingBits = inside ? first + static_cast<std::uint64_t>(m - (std::uint64_t(1) << 52))
                                : first + (std::uint64_t(1) << 52);
        // Neither scale's largest product rounds to 10^(P + 1).
        const U128 largest = (static_cast<U128>(1) << 64) - 2048;
        t.carryFree = t.carryFree && m >= (static_cast<U128>(1) << 52) &&
                      b.roundingBits <= exact.decadeBits &&
                      largest * b.scale[inside ? 1 : 0] < roundsUp;
    }
    return t;
}
template <int P>
inline constexpr auto kScientificBinades = makeScientificBinades<P>();

// The P + 1 significant digits of x (its bits, the sign cleared in
// `magnitude`) rounded exactly, ties to even, as q in [10^P, 10^(P + 1)),
// and the text of its decimal exponent, as binadeDigits makes them but
// without a carry into one more digit; false for a binade outside the
// table.
template <int P>
inline bool scientificDigits(std::uint64_t magnitude, std::uint64_t& q, const char*& exponentText) {
    static_assert(kExactBinades<P>.fits && kScientificBinades<P>.carryFree,
                  "every scale within 64 bits, no rounding to one more digit");
    const unsigned index = binadeIndex(magnitude);
    if (index >= static_cast<unsigned>(kExactBinadeCount<P>)) {
        return false;
    }
    const ScientificBinade& b = kScientificBinades<P>.entries[index];
    const auto up = static_cast<unsigned>(magnitude >= b.roundingBits);
    q = roundedToEven(static_cast<unsigned __int128>(significandOnTop(magnitude)) *
                      pickedScale(b.scale, up));
    exponentText = b.exponentTexts[up];
    return true;
}

// The digit lanes of q's P + 1 digits (P from 8 to 15) left-aligned in
// sixteen: the first eight in the low lane, the others in the high one.
template <int P>
inline __m128i exactDigitLanes(std::uint64_t q) {
    const std::uint64_t all = q * kPow10[15 - P];
    const std::uint64_t lead = all / 100000000;
    return _mm_unpacklo_epi64(_mm_cvtsi64_si128(static_cast<long long>(lead)),
                              _mm_cvtsi64_si128(static_cast<long long>(all - lead * 100000000)));
}

// The text of P + 1 digits whose characters are `chars` (left-aligned in
// sixteen, zeros after them), P from 8 to 15: `pre` blanks, the last of
// them the sign of `bits` (x's), the first digit, the point and the others,
// and the exponent text (4 characters). Four stores: the blanks, the
// digits from the second place on, the sign, first digit, point and five
// digits over them as one word, the exponent.
template <int P>
inline int writeExactScientificText(char* out, int pre, std::uint64_t bits, __m128i chars,
                                    const char* exponentText) {
    std::memcpy(out, kBlanks, 16);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + pre + 1), chars);
    const auto first = static_cast<std::uint64_t>(_mm_cvtsi128_si64(chars));
    // The blank or minus and the point as one sum: one step.
    const std::uint64_t signAndPoint =
        (std::uint64_t('.') << 16 | ' ') + ('-' - ' ') * (bits >> 63);
    const std::uint64_t head =
        signAndPoint | (first & 0xFF) << 8 | (first & ~std::uint64_t(0xFF)) << 16;
    std::memcpy(out + pre - 1, &head, sizeof head);
    std::memcpy(out + pre + P + 2, exponentText, 4);
    return pre + P + 6;
}

// The blanks, sign and point of writeWideScientificText's first 16
// characters, for a blank and for a minus.
struct SignedHeads {
    alignas(16) char heads[2][16];
};
constexpr SignedHeads makeSignedHeads() {
    SignedHeads t{};
    for (int negative = 0; negative < 2; ++negative) {
        char* head = t.heads[negative];
        for (int i = 0; i < 4; ++i) {
            head[i] = ' ';
        }
        head[4] = negative != 0 ? '-' : ' ';
        head[6] = '.';
    }
    return t;
}
inline constexpr SignedHeads kSignedHeads = makeSignedHeads();

// writeExactScientificText's text for P = 15 and pre from 5 on, in two
// stores of 16 characters (after the blanks before them, kMoreBlanks, for
// pre above 5): from the fifth blank before the sign, the blanks, the
// sign, the first digit, the point and nine digits; then the last twelve
// digits and the exponent text, ending where the field does. Each is put
// together in a register, so that no store lies over another.
template <bool kMoreBlanks>
inline int writeWideScientificText(char* out, int pre, std::uint64_t bits, __m128i chars,
                                   const char* exponentText) {
    if constexpr (kMoreBlanks) {
        std::memcpy(out, kBlanks, 16);
    }
    // The digits from the second on, a place further than the first: the
    // point goes between them.
    const __m128i afterPoint =
        _mm_set_epi8(-1, -1, -1, -1, -1, -1, -1, -1, -1, 0, 0, 0, 0, 0, 0, 0);
    const __m128i firstPlace = _mm_set_epi8(0, 0, 0, 0, 0, 0, 0, 0, 0, 0, -1, 0, 0, 0, 0, 0);
    const __m128i digits = _mm_or_si128(_mm_and_si128(_mm_slli_si128(chars, 6), afterPoint),
                                        _mm_and_si128(_mm_slli_si128(chars, 5), firstPlace));
    const __m128i head = _mm_or_si128(
        digits, _mm_load_si128(reinterpret_cast<const __m128i*>(kSignedHeads.heads[bits >> 63])));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + pre - 5), head);
    std::uint32_t exponent;
    std::memcpy(&exponent, exponentText, 4);
    const __m128i tail =
        _mm_or_si128(_mm_srli_si128(chars, 4),
                     _mm_slli_si128(_mm_cvtsi32_si128(static_cast<int>(exponent)), 12));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + pre + 5), tail);
    return pre + 21;
}

// The sign (a minus for a `negative` of 1, a blank for 0), the digits of q
// (P + 1 of them) with the point after the first, and "e<sign><two
// digits>" of k, after `pre` blanks.
template <int P>
inline int writeScientificText(char* out, int pre, unsigned negative, std::uint64_t q, int k) {
    if constexpr (P > 7) {
        return writeExactScientificText<P>(out, pre, std::uint64_t(negative) << 63,
                                           laneDigitChars(exactDigitLanes<P>(q)),
                                           kExponentTexts.texts[k + 99]);
    }
    std::memcpy(out, kBlanks, 16);
    out[pre - 1] = static_cast<char>(' ' + ('-' - ' ') * negative);
    char* const p = out + pre;
    const __m128i chars = laneDigitChars(_mm_cvtsi32_si128(static_cast<int>(q * kPow10[7 - P])));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(p + 1), chars);
    p[0] = static_cast<char>(_mm_cvtsi128_si32(chars));
    p[1] = '.';
    std::memcpy(p + P + 2, kExponentTexts.texts[k + 99], 4);
    return pre + P + 6;
}

// q rounded up to 10^(P + 1) becomes 1 and P zeros, one power higher.
template <int P>
inline void carryToNextPower(std::uint64_t& q, int& k) {
    const bool carried = q >= kPow10[P + 1];
    q = carried ? kPow10[P] : q;
    k += static_cast<int>(carried);
}

}  // namespace scientific_detail

// "%<width>.<P>e" of x, the conversion known for a whole column, with
// pre = scientificFieldPre(width, P): printf's text for a normal x whose
// decimal exponent, as estimated from its binary one, lies where 10^(P-k)
// is an exact double (about 10^(P-22) <= |x| < 10^(P+22)) up to 7
// decimals, or for more in 2^-12 <= |x| < 2^50 and in 10^(P-19) <= |x| <
// 10^P; every such text has a two-digit exponent. -1, writing nothing, for
// every other x (zero, subnormals, NaN, the infinities, other magnitudes
// and, up to 7 decimals, double products that are a half):
// writeScientificOrGeneral's job. `out` has room for at least pre + P + 22
// characters.
template <int P>
[[gnu::always_inline]] inline int writeScientificField(char* out, double x, int pre);

// The texts of writeScientificField<P> (P from 8 to 15) of the N values x
// one after another at `out`, when every one of them lies within the
// binades' table (2^-12 <= |x| < 2^50); -1, writing nothing, otherwise.
// The values' steps are made side by side, so that their chains of
// dependent steps overlap. `out` has room for N texts and 22 characters.
template <int P, int N>
[[gnu::always_inline]] inline int writeScientificFields(char* out, const double (&x)[N], int pre) {
    using namespace scientific_detail;
    static_assert(P >= 8 && P <= 15, "the digits of two lanes");
    std::uint64_t bits[N];
    std::uint64_t q[N] = {};
    const char* exponent[N] = {};
    bool inReach = true;
    #pragma GCC unroll 4
    for (int j = 0; j < N; ++j) {
        bits[j] = std::bit_cast<std::uint64_t>(x[j]);
        inReach &= scientificDigits<P>(bits[j] << 1 >> 1, q[j], exponent[j]);
    }
    if (!inReach) {
        return -1;
    }
    __m128i chars[N];
    #pragma GCC unroll 4
    for (int j = 0; j < N; ++j) {
        chars[j] = exactDigitLanes<P>(q[j]);
    }
    laneDigitChars(chars);
    const int width = pre + P + 6;
    // The usual field (pre 5, "%26.15e") without a store of blanks; the
    // choice made once for the group.
    if (P == 15 && pre == 5) {
        #pragma GCC unroll 4
        for (int j = 0; j < N; ++j) {
            writeWideScientificText<false>(out + j * width, 5, bits[j], chars[j], exponent[j]);
        }
        return N * width;
    }
    if (P == 15 && pre > 5) {
        #pragma GCC unroll 4
        for (int j = 0; j < N; ++j) {
            writeWideScientificText<true>(out + j * width, pre, bits[j], chars[j], exponent[j]);
        }
        return N * width;
    }
    #pragma GCC unroll 4
    for (int j = 0; j < N; ++j) {
        writeExactScientificText<P>(out + j * width, pre, bits[j], chars[j], exponent[j]);
    }
    return N * width;
}

template <int P>
[[gnu::always_inline]] inline int writeScientificField(char* out, double x, int pre) {
    using namespace scientific_detail;
    if constexpr (P > 7) {
        const double one[1] = {x};
        const int n = writeScientificFields<P, 1>(out, one, pre);
        if (n >= 0) {
            return n;
        }
    }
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
    carryToNextPower<P>(q, k);
    std::uint64_t bits;
    std::memcpy(&bits, &x, sizeof bits);
    return writeScientificText<P>(out, pre, static_cast<unsigned>(bits >> 63), q, k);
}

}  // namespace services::io::printf_detail
