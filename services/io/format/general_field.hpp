#pragma once

// "%<width>.<P>g" of a column's values with P known when the loop is
// compiled (the G forms' 5, 7 and 15 significant digits), for the values
// whose text takes the fixed style: the decimal exponent and the scale
// read from a table by the binary exponent, the digits rounded once, their
// trailing zeros counted in the word that holds them and the point put in
// by a shift. Five digits take a text made in one word and stored to end
// at the field's end, and those of 2^-4 to 2^17 a table that needs no
// comparison. Every other value is left to writeScientificOrGeneral, which
// makes any conversion at run time.

#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <type_traits>

#include <emmintrin.h>

#include "services/io/format/printf_fast.hpp"

namespace services::io::printf_detail {

// The least double not below 10^j for j = -4 to 15: a double is at least
// 10^j exactly when it is at least this one (the doubles nearest 10^-1 to
// 10^-4 lie above them, the others are exact).
inline constexpr double kDecadeStarts[20] = {1e-4, 1e-3, 1e-2, 1e-1, 1e0,  1e1,  1e2,
                                             1e3,  1e4,  1e5,  1e6,  1e7,  1e8,  1e9,
                                             1e10, 1e11, 1e12, 1e13, 1e14, 1e15};

// The N (1 to 8) decimal digits of v < 10^N as characters, the first in
// the lowest byte, zero bytes after them: v / 10^(N - 1) as a number of 57
// fraction bits, rounded up (10^(2N - 1) < 2^57 keeps the error below what
// would change a digit), whose whole part is the first digit, and then two
// digits at a time from the fraction times 100. The steps that wait on one
// another are a multiplication each, half of eightDigits' chain.
template <int N>
inline std::uint64_t digitChars(std::uint64_t v) {
    static_assert(N >= 1 && N <= 8, "digits that fit a word");
    constexpr int kBits = 57;
    constexpr std::uint64_t kFraction = (std::uint64_t(1) << kBits) - 1;
    constexpr std::uint64_t kScale = (std::uint64_t(1) << kBits) / kPow10[N - 1] + 1;
    std::uint64_t t = v * kScale;
    std::uint64_t chars = '0' + (t >> kBits);
    int i = 1;
    for (; i + 2 <= N; i += 2) {
        t = (t & kFraction) * 100;
        std::uint16_t pair;
        std::memcpy(&pair, kPairs + 2 * (t >> kBits), 2);
        chars |= static_cast<std::uint64_t>(pair) << (8 * i);
    }
    if (i < N) {
        t = (t & kFraction) * 10;
        chars |= ('0' + (t >> kBits)) << (8 * i);
    }
    return chars;
}

// The place of the highest non-zero byte of a non-zero word.
inline int lastNonZeroByte(std::uint64_t word) {
    return static_cast<int>(static_cast<unsigned>(63 - __builtin_clzll(word)) / 8);
}

// The characters of `word` with a point after the first `count` (0 to 7):
// the point and the characters after it moved up by one, the last moved
// out.
inline std::uint64_t withPoint(std::uint64_t word, int count) {
    const int shift = 8 * count;
    const std::uint64_t before = word & ((std::uint64_t(1) << shift) - 1);
    return before | (std::uint64_t('.') << shift) | ((word - before) << 8);
}

// How many of the characters of `text` (digits from the lowest byte on,
// then "0"s and zero bytes) come before its trailing zeros: every "0" and
// zero byte is a zero byte of the low nibbles. The first digit is not 0.
inline int digitsBeforeTrailingZeros(std::uint64_t text) {
    constexpr std::uint64_t kLowNibbles = 0x0F0F0F0F0F0F0F0FULL;
    return lastNonZeroByte(text & kLowNibbles) + 1;
}

// The three digits of 0 to 999 in the low three bytes, the first lowest,
// and in the fourth how many of them are trailing zeros (3 for 0).
struct DigitTriples {
    std::uint32_t words[1000];
};
constexpr DigitTriples makeDigitTriples() {
    DigitTriples t{};
    for (std::uint32_t v = 0; v < 1000; ++v) {
        const std::uint32_t zeros = v == 0 ? 3 : (v % 100 == 0 ? 2 : (v % 10 == 0 ? 1 : 0));
        t.words[v] =
            ('0' + v / 100) | ('0' + v / 10 % 10) << 8 | ('0' + v % 10) << 16 | zeros << 24;
    }
    return t;
}
inline constexpr DigitTriples kDigitTriples = makeDigitTriples();

// The words from which writeFiveDigitField makes the last eight
// characters of its field, before the trailing zeros are left out: a
// blank, the sign's place, the digits before the point (`whole`, 1 to 5 of
// them), the point and the digits after it; or, for none before the point,
// the sign's place, "0." and the five digits.
struct FiveDigitWords {
    // [whole]: the bytes up to the last digit before the point.
    std::uint64_t before[6];
    // [whole][negative]: the blank, the sign and the point (the sign, "0"
    // and the point).
    std::uint64_t marks[6][2];
    // [whole][zeros + fourth]: how many characters are left out, where
    // `zeros` counts the trailing zeros of the last three digits and
    // `fourth` is 4 when the second digit is 0 too (it counts only when
    // the last three are all zeros).
    std::uint8_t drops[6][8];
    // [the first two digits]: their `fourth`.
    std::uint8_t fourths[100];
};
constexpr FiveDigitWords makeFiveDigitWords() {
    FiveDigitWords t{};
    for (int whole = 0; whole <= 5; ++whole) {
        t.before[whole] = (std::uint64_t(1) << (8 * (2 + whole))) - 1;
        for (int negative = 0; negative < 2; ++negative) {
            const std::uint64_t sign = negative ? '-' : ' ';
            t.marks[whole][negative] =
                whole == 0
                    ? sign | std::uint64_t('0') << 8 | std::uint64_t('.') << 16
                    : std::uint64_t(' ') | sign << 8 | std::uint64_t('.') << (8 * (2 + whole));
        }
        const int decimals = 5 - whole;
        for (int k = 0; k < 8; ++k) {
            const int zeros = k == 7 ? 4 : k % 4;
            t.drops[whole][k] = static_cast<std::uint8_t>(zeros >= decimals ? decimals + 1 : zeros);
        }
    }
    for (int v = 0; v < 100; ++v) {
        t.fourths[v] = v % 10 == 0 ? 4 : 0;
    }
    return t;
}
inline constexpr FiveDigitWords kFiveDigitWords = makeFiveDigitWords();

// The widths writeFiveDigitField takes: its text's eight characters and the
// blanks before them in one store of 16.
inline bool fitsFiveDigitField(int width) {
    return width >= 8 && width <= 19;
}

// The field of `width` (8 to 19) of the five digits of q (10^4 to
// 10^5 - 1) with a point after the first `whole` (0 to 5; "0." before
// them for 0), the trailing
// zeros after the point, and the point when only zeros follow it, left out:
// the digits from two tables, the text made in one word, without a branch
// on the digits, and stored so that it ends at the field's end (the
// characters left out fall after it, where the next field's blanks go).
// Every field takes `width` characters: the place of the next does not
// wait on this one's text.
[[gnu::always_inline]] inline int writeFiveDigitField(char* out, std::uint64_t q, int whole,
                                                      bool negative, int width) {
    // q / 1000: 2^32 / 1000 rounded up errs by less than 1 / 10^4.
    const auto high = static_cast<std::uint32_t>((q * 4294968) >> 32);
    const auto low = static_cast<std::uint32_t>(q) - high * 1000;
    std::uint16_t pair;
    std::memcpy(&pair, kPairs + 2 * high, 2);
    const std::uint32_t triple = kDigitTriples.words[low];
    // The digits from byte 2 on; the triple's count of zeros (byte 7) is
    // moved out by the point's shift.
    const std::uint64_t digits =
        static_cast<std::uint64_t>(pair) << 16 | static_cast<std::uint64_t>(triple) << 32;
    const std::uint64_t before = digits & kFiveDigitWords.before[whole];
    const std::uint64_t text =
        before | (digits - before) << 8 | kFiveDigitWords.marks[whole][negative];
    const int drop = kFiveDigitWords.drops[whole][(triple >> 24) + kFiveDigitWords.fourths[high]];
    // Blanks up to the text's start: the text takes at least 3 characters.
    std::memcpy(out, kBlanks, 16);
    std::memcpy(out + width - 8 + drop, &text, 8);
    return width;
}

// What the binary exponent of a value a tells of its text of P
// significant digits, for the binary exponents of the values whose text
// can take the fixed style: its decimal exponent is `below` or, when a is
// at least `start`, one more; a times scale[0] or scale[1] has P digits
// before its point. Up to 7 digits the scales are doubles; above, they are
// 10^s * 2^(64 + e) for a = m * 2^e, so that the whole part of a * 10^s is
// the high word of m times it and the fraction its low word.
template <int P>
struct Binade {
    using Scale = std::conditional_t<(P <= 7), double, std::uint64_t>;
    double start;
    Scale scale[2];
    int below;
};

// The binary exponents of the table: from that of 2^-16 (of 2^-12 above 7
// digits, where the scale would not fit 64 bits) up to the last whose
// decimal exponent can be below P.
template <int P>
inline constexpr int kFirstBinade = P <= 7 ? -16 : -12;
constexpr int lastBinade(int p) {
    int log2 = 0;
    while (((log2 + 1) * 78913 >> 18) < p) {
        ++log2;
    }
    return log2;
}
template <int P>
inline constexpr int kBinadeCount = lastBinade(P) - kFirstBinade<P> + 1;

template <int P>
constexpr auto makeBinades() {
    struct Table {
        Binade<P> entries[kBinadeCount<P>];
        bool scalesFit = true;
    } t{};
    for (int i = 0; i < kBinadeCount<P>; ++i) {
        const int log2 = kFirstBinade<P> + i;
        // floor(log2 * log10(2)) for |log2| below 1650: floor(log10 a) or
        // one less.
        const int below = (log2 * 78913) >> 18;
        Binade<P>& b = t.entries[i];
        b.below = below;
        b.start = kDecadeStarts[below + 5];
        for (int up = 0; up < 2; ++up) {
            const int s = P - 1 - below - up;
            if (s < 0) {
                continue;  // the exponent style's
            }
            if constexpr (P <= 7) {
                b.scale[up] = kPow10Double[s];
            } else {
                // m * 2^(log2 - 52): a shift of 64 + log2 - 52.
                const unsigned __int128 scale = static_cast<unsigned __int128>(kPow10[s])
                                                << (12 + log2);
                t.scalesFit = t.scalesFit && (scale >> 64) == 0;
                b.scale[up] = static_cast<std::uint64_t>(scale);
            }
        }
    }
    return t;
}
template <int P>
inline constexpr auto kBinades = makeBinades<P>();

// Fifteen significant digits. Each element's steps wait on one another
// (the table's load, two 64x64-bit products, the lanes' products), and a
// row has few elements, so the length of that chain sets the time: the
// digits are made in SSE2 lanes, their trailing zeros counted on one byte
// mask and the point put in by masks read at its place, with no loop or
// division on the value's digits.

// kBinades<15> for the fifteen-digit path: the decade's start as bits, and
// where both decimal exponents are below 7, the scales over 10^8, so that
// the high word of the product is the first seven digits and the low word
// the exact binary fraction of the other eight.
struct Binade15 {
    std::uint64_t start;
    std::uint64_t scale[2];
    int below;
};
static_assert(kBinades<15>.scalesFit, "every scale within 64 bits");
inline constexpr int kNarrowBinades15 = [] {
    int i = 0;
    while (kBinades<15>.entries[i].below + 1 < 7) {
        ++i;
    }
    return i;
}();
inline constexpr auto kBinades15 = [] {
    struct Table {
        Binade15 entries[kBinadeCount<15>];
    } t{};
    for (int i = 0; i < kBinadeCount<15>; ++i) {
        const Binade<15>& b = kBinades<15>.entries[i];
        const std::uint64_t divisor = i < kNarrowBinades15 ? kPow10[8] : 1;
        t.entries[i] = {std::bit_cast<std::uint64_t>(b.start),
                        {b.scale[0] / divisor, b.scale[1] / divisor},
                        b.below};
    }
    return t;
}();

// The product of the significand of |x| (its bits `magnitude`, in the
// binade `index` of kBinades15) by its binade's scale, and the decimal
// exponent of its first digit.
[[gnu::always_inline]] inline unsigned __int128 general15Product(std::uint64_t magnitude,
                                                                 unsigned index, int& exponent) {
    const Binade15& binade = kBinades15.entries[index];
    // Positive doubles order as their bits.
    const bool above = magnitude >= binade.start;
    exponent = binade.below + static_cast<int>(above);
    constexpr std::uint64_t kHidden = std::uint64_t(1) << 52;
    const std::uint64_t m = (magnitude & (kHidden - 1)) | kHidden;
    // A branch on `above`, not a mask: a mispredicted one costs less than
    // the steps a mask would add before the product.
    return static_cast<unsigned __int128>(m) * (above ? binade.scale[1] : binade.scale[0]);
}

// The binade of kBinades15 of |x| (its bits `magnitude`); the table's
// count or more outside it.
inline unsigned binade15(std::uint64_t magnitude) {
    return static_cast<unsigned>(magnitude >> 52) - (1023 + kFirstBinade<15>);
}

// Whether the binade `index` is one of kBinades15's narrow ones, whose
// product's high word is the first seven digits.
inline bool isNarrowBinade15(unsigned index) {
    return index < static_cast<unsigned>(kNarrowBinades15);
}

// The last eight digits of the exact binary fraction `fraction` of a
// narrow binade's product, rounded half up (10^8 when the rounding carries
// out of them), and in `tie` whether the remainder is exactly a half, where
// rounding to even takes the even one of the two: half up is a shift and
// an addition after the product, steps fewer than the even rounding.
inline std::uint64_t lastEightDigits15(std::uint64_t fraction, bool& tie) {
    constexpr std::uint64_t kHalf = std::uint64_t(1) << 63;
    const auto truncated =
        static_cast<std::uint64_t>((static_cast<unsigned __int128>(fraction) * kPow10[8]) >> 64);
    // The low word by a product of its own: taken from the 128-bit one, the
    // compiler passes it through memory.
    const std::uint64_t remainder = fraction * kPow10[8];
    tie = remainder == kHalf;
    return truncated + (remainder >> 63);
}

// The lanes of the first seven digits and of the last eight, for
// laneDigitChars (opaque keeps the compiler from joining them through
// memory, which adds a store and a load to the chain).
inline __m128i general15Lanes(std::uint64_t first, std::uint64_t last) {
    return _mm_unpacklo_epi64(_mm_cvtsi64_si128(static_cast<long long>(first)),
                              opaque(_mm_cvtsi64_si128(static_cast<long long>(last))));
}

// The 15 digits of |x| (its bits `magnitude`) rounded to even, as the
// characters of the first seven in the first lane and of the last eight in
// the second (a "0" before the first digit), and the decimal exponent of
// the first digit, for |x| in the table's binades; false for every other
// |x| and where the text takes the exponent style.
[[gnu::always_inline]] inline bool general15Chars(std::uint64_t magnitude, __m128i& chars,
                                                  int& exponent) {
    constexpr int kP = 15;
    static_assert(kBinades15.entries[0].below >= -4, "no exponent below the fixed style's");
    const unsigned index = binade15(magnitude);
    if (index >= static_cast<unsigned>(kBinadeCount<kP>)) {
        return false;
    }
    const unsigned __int128 n = general15Product(magnitude, index, exponent);
    std::uint64_t first;
    std::uint64_t last;
    if (isNarrowBinade15(index)) [[likely]] {
        first = static_cast<std::uint64_t>(n >> 64);
        bool tie;
        last = lastEightDigits15(static_cast<std::uint64_t>(n), tie);
        if (tie) [[unlikely]] {
            last -= last & 1;
        }
        if (last == kPow10[8]) [[unlikely]] {
            // Carried into the first seven, or on into the next decade.
            last = 0;
            if (++first == kPow10[7]) {
                first = kPow10[6];
                ++exponent;
            }
        }
    } else {
        if (exponent >= kP) {
            return false;
        }
        constexpr std::uint64_t kHalf = std::uint64_t(1) << 63;
        const auto whole = static_cast<std::uint64_t>(n >> 64);
        std::uint64_t q =
            whole + static_cast<std::uint64_t>(static_cast<std::uint64_t>(n) > kHalf - (whole & 1));
        if (q == kPow10[kP]) [[unlikely]] {
            if (exponent == kP - 1) {
                return false;
            }
            q = kPow10[kP - 1];
            ++exponent;
        }
        first = q / kPow10[8];
        last = q - first * kPow10[8];
    }
    chars = laneDigitChars(general15Lanes(first, last));
    return true;
}

// How many digits of general15Chars' `chars` come before their trailing
// zeros: the place of the last byte that is not "0" (the first digit is
// not 0).
inline int digitsBeforeTrailingZeros15(__m128i chars) {
    const auto zeros =
        static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(chars, _mm_set1_epi8('0'))));
    return 31 ^ __builtin_clz(~zeros & 0xFFFEu);  // 31 - clz, one bsr
}

// 16 bytes of 0xFF, then 16 of 0: the 16 from 16 - n on mask the first n
// bytes of a register.
inline constexpr unsigned char kLeadMasks[32] = {
    0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
// "." in byte 16 of 0xFF bytes: the 16 from 16 - n on have the point in
// byte n.
inline constexpr unsigned char kPointAt16[32] = {
    0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF,
    '.',  0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};

// The digits of general15Chars' `chars` with a point after the first
// `count` (1 to 15): those before it moved down over the "0", the point
// (below every digit) put in by the least of each byte.
inline __m128i withPoint15(__m128i chars, int count) {
    const __m128i before =
        _mm_loadu_si128(reinterpret_cast<const __m128i*>(kLeadMasks + 16 - count));
    const __m128i point =
        _mm_loadu_si128(reinterpret_cast<const __m128i*>(kPointAt16 + 16 - count));
    return _mm_or_si128(_mm_and_si128(before, _mm_srli_si128(chars, 1)),
                        _mm_andnot_si128(before, _mm_min_epu8(chars, point)));
}

// The length of the text of a value of general15Chars' `exponent`, `kept`
// digits before the trailing zeros, and its sign bit `negative`.
inline int general15Length(int exponent, int kept, int negative) {
    // The digits before the point (none for 0.000ddd).
    const int whole = exponent + 1;
    return negative + (exponent < 0     ? 1 - exponent + kept
                       : kept > whole ? kept + 1
                                      : whole);
}

// The text of a value of general15Chars' `chars` and `exponent`, its sign
// bit `negative`, at p: the minus, the digits and the point, and after them
// up to 16 characters more, which the next text or field overwrites.
[[gnu::always_inline]] inline void writeGeneral15Digits(char* p, __m128i chars, int exponent,
                                                        int negative) {
    *p = '-';
    p += negative;
    if (exponent >= 0) [[likely]] {
        _mm_storeu_si128(reinterpret_cast<__m128i*>(p), withPoint15(chars, exponent + 1));
    } else {
        // The "0" before the digits lands on the last of the zeros, or on
        // the point, which is then written again.
        std::memcpy(p, "0.000000", 8);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(p - exponent), chars);
        std::memcpy(p, "0.", 2);
    }
}

// The field of a value of general15Chars' `chars` and `exponent`, `kept`
// digits before the trailing zeros, its sign bit `negative`, at `out` (as
// writeGeneralField): the count written.
[[gnu::always_inline]] inline int writeGeneral15Text(char* out, __m128i chars, int exponent,
                                                     int kept, int negative, int width) {
    const int length = general15Length(exponent, kept, negative);
    const int pad = width > length ? width - length : 0;
    padBlanks(out, pad);
    writeGeneral15Digits(out + pad, chars, exponent, negative);
    return pad + length;
}

// writeGeneralField for 15 digits (its text of x, or -1): the values and
// texts it describes.
[[gnu::always_inline]] inline int writeGeneral15Field(char* out, double x, int width) {
    const auto bits = std::bit_cast<std::uint64_t>(x);
    __m128i chars;
    int exponent;
    if (!general15Chars(bits << 1 >> 1, chars, exponent)) {
        return -1;
    }
    return writeGeneral15Text(out, chars, exponent, digitsBeforeTrailingZeros15(chars),
                              static_cast<int>(bits >> 63), width);
}

// The widths writeGeneral15Fields takes: every text of its values fits
// (at most a sign, "0.000" and 15 digits), and two stores of 16 blank the
// field.
inline bool fitsGeneral15Fields(int width) {
    return width >= 21 && width <= 32;
}

// The fields of writeGeneral15Field of the N values x one after another at
// `out`, each `width` wide (fitsGeneral15Fields), when every value lies in
// the narrow binades (2^-12 <= |x| < 2^20) and the rounding of its digits
// neither carries out of the last eight nor meets an exact half; -1,
// writing nothing, otherwise (writeGeneral15Field makes those). The
// values' steps are made side by side, so that their chains of dependent
// steps overlap. `out` has room for N fields and 16 characters.
template <int N>
[[gnu::always_inline]] inline int writeGeneral15Fields(char* out, const double (&x)[N],
                                                       int width) {
    std::uint64_t magnitude[N];
    unsigned index[N];
    bool inReach = true;
    #pragma GCC unroll 4
    for (int j = 0; j < N; ++j) {
        magnitude[j] = std::bit_cast<std::uint64_t>(x[j]) << 1 >> 1;
        index[j] = binade15(magnitude[j]);
        inReach &= isNarrowBinade15(index[j]);
    }
    if (!inReach) {
        return -1;
    }
    int exponent[N];
    std::uint64_t first[N];
    std::uint64_t last[N];
    bool declined = false;
    #pragma GCC unroll 4
    for (int j = 0; j < N; ++j) {
        const unsigned __int128 n = general15Product(magnitude[j], index[j], exponent[j]);
        first[j] = static_cast<std::uint64_t>(n >> 64);
        bool tie;
        last[j] = lastEightDigits15(static_cast<std::uint64_t>(n), tie);
        declined |= tie | (last[j] == kPow10[8]);
    }
    if (declined) [[unlikely]] {
        return -1;
    }
    __m128i chars[N];
    #pragma GCC unroll 4
    for (int j = 0; j < N; ++j) {
        chars[j] = general15Lanes(first[j], last[j]);
    }
    laneDigitChars(chars);
    #pragma GCC unroll 4
    for (int j = 0; j < N; ++j) {
        char* const field = out + j * width;
        std::memcpy(field, kBlanks, 16);
        std::memcpy(field + 16, kBlanks, 16);
        const int negative = static_cast<int>(std::bit_cast<std::uint64_t>(x[j]) >> 63);
        const int length =
            general15Length(exponent[j], digitsBeforeTrailingZeros15(chars[j]), negative);
        writeGeneral15Digits(field + width - length, chars[j], exponent[j], negative);
    }
    return N * width;
}

// round(y) for 0 <= y < 2^24 when y lies no nearer than 2^-12 to a half
// (ties to even; the double product that made y, within 2^-30 of the exact
// one, then rounds as the exact one): adding 2^52 leaves the nearest
// integer in the low bits of the sum. False for the rest.
inline bool roundedQuick(double y, std::uint64_t& q) {
    const double shifted = y + 0x1p52;
    if (!(std::fabs(y - (shifted - 0x1p52)) <= 0.5 - 0x1p-12)) {
        return false;
    }
    q = std::bit_cast<std::uint64_t>(shifted) & ((std::uint64_t(1) << 52) - 1);
    return true;
}

// The five-digit texts of the values from 2^-4 to 2^17, the G forms' most
// common, settled by a table without a comparison: each binade in 16 parts
// by the first four bits of the significand, each part with the scale
// 10^(4 - e) of its decimal exponent e and its count of digits before the
// point (e + 1, 0 to 5); kNoFiveDigitPart where a power of ten lies inside
// the part or e is below -1 or 5, which the general path settles.
inline constexpr int kFivePartBits = 4;
inline constexpr int kFirstFiveBinade = -4;
inline constexpr unsigned kFiveParts = 21u << kFivePartBits;
inline constexpr std::uint8_t kNoFiveDigitPart = 0xFF;
struct FiveDigitParts {
    double scale[kFiveParts];
    std::uint8_t whole[kFiveParts];
};
constexpr FiveDigitParts makeFiveDigitParts() {
    FiveDigitParts t{};
    constexpr int kPartsPerBinade = 1 << kFivePartBits;
    for (unsigned i = 0; i < kFiveParts; ++i) {
        // The part holds [low, high).
        const double unit = static_cast<double>(1u << (i >> kFivePartBits)) /
                            (kPartsPerBinade << -kFirstFiveBinade);
        const int part = static_cast<int>(i) % kPartsPerBinade;
        const double low = unit * (kPartsPerBinade + part);
        const double high = unit * (kPartsPerBinade + part + 1);
        // The decade of low, from 10^-2 on (kDecadeStarts[j + 4] is 10^j's).
        int e = -2;
        while (kDecadeStarts[e + 5] <= low) {
            ++e;
        }
        t.whole[i] = kNoFiveDigitPart;
        if (e >= -1 && e < 5 && !(kDecadeStarts[e + 5] < high)) {
            t.scale[i] = kPow10Double[4 - e];
            t.whole[i] = static_cast<std::uint8_t>(e + 1);
        }
    }
    return t;
}
inline constexpr FiveDigitParts kFiveDigitParts = makeFiveDigitParts();

// writeGeneralField<5>'s text of x where kFiveDigitParts settles it (a
// width of 8 to 19); false, writing nothing, for every other x.
[[gnu::always_inline]] inline bool writeFiveDigitGeneral(char* out, double x, int width,
                                                         int& length) {
    const double a = std::fabs(x);
    const unsigned index =
        static_cast<unsigned>(std::bit_cast<std::uint64_t>(a) >> (52 - kFivePartBits)) -
        (static_cast<unsigned>(1023 + kFirstFiveBinade) << kFivePartBits);
    if (index >= kFiveParts || !fitsFiveDigitField(width)) {
        return false;
    }
    const int whole = kFiveDigitParts.whole[index];
    std::uint64_t q;
    // A q of 10^5 has been rounded up into the next decade.
    if (whole == kNoFiveDigitPart || !roundedQuick(a * kFiveDigitParts.scale[index], q) ||
        q == 100000) {
        return false;
    }
    length = writeFiveDigitField(out, q, whole, std::signbit(x), width);
    return true;
}

// "%<width>.<P>g" of x, P from 1 to 7, when its text takes the fixed style
// (a rounded decimal exponent of -4 to P - 1) and |x| is at least 2^-16:
// the count written at `out` (room for width + 40 characters). -1, writing
// nothing, for every other x (zero, NaN, the infinities, the exponent
// style, smaller values and a product too near a half for the quick
// rounding).
template <int P>
[[gnu::always_inline]] inline int writeShortGeneralField(char* out, double x, int width) {
    static_assert(P >= 1 && P <= 7, "the digits a double product rounds");
    if constexpr (P == 5) {
        // The most common five-digit values without the comparison below.
        int length;
        if (writeFiveDigitGeneral(out, x, width, length)) {
            return length;
        }
    }
    const double a = std::fabs(x);
    std::uint64_t bits;
    std::memcpy(&bits, &a, sizeof bits);
    const unsigned index = static_cast<unsigned>(bits >> 52) - (1023 + kFirstBinade<P>);
    if (index >= static_cast<unsigned>(kBinadeCount<P>)) {
        return -1;
    }
    const Binade<P>& binade = kBinades<P>.entries[index];
    const bool above = a >= binade.start;
    int exponent = binade.below + static_cast<int>(above);
    if (exponent >= P) {
        return -1;
    }
    // q = round(a * 10^(P - 1 - exponent)), P digits, ties to even.
    std::uint64_t q;
    // The scale picked by a mask, not by the comparison's result as an
    // index: the product then waits on one comparison, not on a load after
    // it. The double product is below 2^24.
    const __m128d mask = _mm_cmpge_sd(_mm_set_sd(a), _mm_load_sd(&binade.start));
    const __m128d scale = _mm_or_pd(_mm_and_pd(mask, _mm_load_sd(&binade.scale[1])),
                                    _mm_andnot_pd(mask, _mm_load_sd(&binade.scale[0])));
    if (!roundedQuick(a * _mm_cvtsd_f64(scale), q)) {
        return -1;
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
    if constexpr (P == 5) {
        if (exponent >= -1 && fitsFiveDigitField(width)) {
            return writeFiveDigitField(out, q, exponent + 1, std::signbit(x), width);
        }
    }
    const std::uint64_t digits = digitChars<P>(q);
    const int kept = digitsBeforeTrailingZeros(digits);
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
        storeChars(p + 1 - exponent, Chars16(digits));
    } else {
        // The point among the digits by a shift; the character moved out
        // of the word starts the next.
        const std::uint64_t text[2] = {withPoint(digits, whole), digits >> 56};
        std::memcpy(p, text, sizeof text);
    }
    return pad + length;
}

// "%<width>.<P>g" of x, P from 1 to 7 or 15, by the field of its digits;
// the fifteen-digit one declines |x| below 2^-12 as well. Inlined into the
// column's loop: a call would cost a tenth of the text.
template <int P>
[[gnu::always_inline]] inline int writeGeneralField(char* out, double x, int width) {
    if constexpr (P == 15) {
        return writeGeneral15Field(out, x, width);
    } else {
        return writeShortGeneralField<P>(out, x, width);
    }
}

// run(std::integral_constant<int, P>()) when writeGeneralField is compiled
// for P = precision (the G forms' precisions); false otherwise. Inlined:
// a call would take the row's loop, `run`, by a copy through the stack.
template <class Run>
[[gnu::always_inline]] inline bool withGeneralFieldPrecision(int precision, Run run) {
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
