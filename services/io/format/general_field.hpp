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

// The P digits of v < 10^P from the lowest byte on, zeros after them:
// above 8 digits sixteenDigits' two words, made side by side, are fewer
// steps than two runs of digitChars.
template <int P>
inline Chars16 generalDigits(std::uint64_t v) {
    if constexpr (P <= 8) {
        return digitChars<P>(v);
    } else {
        return sixteenDigits(v * kPow10[16 - P]);
    }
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
template <int P>
inline int digitsBeforeTrailingZeros(Chars16 text) {
    constexpr std::uint64_t kLowNibbles = 0x0F0F0F0F0F0F0F0FULL;
    if constexpr (P <= 8) {
        return lastNonZeroByte(static_cast<std::uint64_t>(text) & kLowNibbles) + 1;
    } else {
        const auto high = static_cast<std::uint64_t>(text >> 64) & kLowNibbles;
        const auto low = static_cast<std::uint64_t>(text) & kLowNibbles;
        return high != 0 ? lastNonZeroByte(high) + 9 : lastNonZeroByte(low) + 1;
    }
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

// "%<width>.<P>g" of x, P from 1 to 15, when its text takes the fixed style
// (a rounded decimal exponent of -4 to P - 1) and |x| is at least 2^-16
// (2^-12 above 7 digits): the count written at `out` (room for width + 40
// characters). -1, writing nothing, for every other x (zero, NaN, the
// infinities, the exponent style, smaller values and, up to 7 digits, a
// product too near a half for the quick rounding). Inlined into the
// column's loop: a call would cost a tenth of the text.
template <int P>
[[gnu::always_inline]] inline int writeGeneralField(char* out, double x, int width) {
    static_assert(P >= 1 && P <= 15, "the digits a 64-bit rounding makes");
    static_assert(kBinades<P>.scalesFit, "every scale within 64 bits");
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
    if constexpr (P <= 7) {
        // The scale picked by a mask, not by the comparison's result as an
        // index: the product then waits on one comparison, not on a load
        // after it. The double product is below 2^24.
        const __m128d mask = _mm_cmpge_sd(_mm_set_sd(a), _mm_load_sd(&binade.start));
        const __m128d scale = _mm_or_pd(_mm_and_pd(mask, _mm_load_sd(&binade.scale[1])),
                                        _mm_andnot_pd(mask, _mm_load_sd(&binade.scale[0])));
        if (!roundedQuick(a * _mm_cvtsd_f64(scale), q)) {
            return -1;
        }
    } else {
        constexpr std::uint64_t kHidden = std::uint64_t(1) << 52;
        const std::uint64_t m = (bits & (kHidden - 1)) | kHidden;
        // Both scales loaded, one picked (a conditional move).
        const std::uint64_t scaleBelow = binade.scale[0];
        const std::uint64_t scaleAbove = binade.scale[1];
        const unsigned __int128 n =
            static_cast<unsigned __int128>(m) * (above ? scaleAbove : scaleBelow);
        const auto whole = static_cast<std::uint64_t>(n >> 64);
        const auto fraction = static_cast<std::uint64_t>(n);
        constexpr std::uint64_t kHalf = std::uint64_t(1) << 63;
        q = whole + (static_cast<std::uint64_t>(fraction > kHalf) |
                     (static_cast<std::uint64_t>(fraction == kHalf) & (whole & 1)));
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
    const Chars16 digits = generalDigits<P>(q);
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
    } else {
        // The point among the digits by shifts of their two words; the
        // character moved out of the first starts the second.
        const auto low = static_cast<std::uint64_t>(digits);
        const auto high = static_cast<std::uint64_t>(digits >> 64);
        std::uint64_t text[2] = {low, high};
        if (P <= 7 || whole < 8) {
            text[0] = withPoint(low, whole);
            text[1] = high << 8 | low >> 56;
        } else {
            text[1] = withPoint(high, whole - 8);
        }
        std::memcpy(p, text, sizeof text);
    }
    return pad + length;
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
