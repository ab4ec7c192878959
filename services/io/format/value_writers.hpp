#pragma once

// Writers of one element of any dense kind in any display format, to narrow
// and UTF-16 streams: WriteValue and the leaf writers it calls (hexadecimal
// bits, engineering notation, ratios, whole numbers, special values and
// integer fields). Both stream kinds receive the same characters; all text
// goes to the stream's buffer, so its width, fill and flags play no part.

#include <array>
#include <bit>
#include <cmath>
#include <complex>
#include <cstdint>
#include <cstring>
#include <limits>
#include <ostream>
#include <string>
#include <type_traits>

#include <foundation/core/except/Exception.hpp>
#include <ut/format_type.hpp>

#include "services/io/streams/detail/stream_buffers.hpp"
#include "services/io/vocabulary/display_queries.hpp"
#include "services/io/format/FormatTypeAndScale.hpp"
#include "services/io/format/engineering_field.hpp"
#include "services/io/format/ostream_printf.hpp"

namespace services::io {

enum DestinationType : std::int32_t {
    inlineText = 0,
    singleColumn = 1,
    multiColumn = 2,
};

namespace writer_detail {

// Appends ASCII text to the stream's buffer, one unit per character.
template <class C>
void put(std::basic_ostream<C>& os, const char* text) {
    C units[32];
    std::size_t n = 0;
    for (; text[n] != '\0'; ++n) {
        units[n] = static_cast<C>(static_cast<unsigned char>(text[n]));
    }
    os.rdbuf()->sputn(units, static_cast<std::streamsize>(n));
}
template <class C>
void put(std::basic_ostream<C>& os, const char* text, int n) {
    if constexpr (std::is_same_v<C, char>) {
        os.rdbuf()->sputn(text, n);
    } else {
        C block[100];
        detail::passThrough(os.rdbuf(), block, text, n);
    }
}
template <class C>
void put(std::basic_ostream<C>& os, char c) {
    os.rdbuf()->sputc(static_cast<C>(c));
}

inline constexpr char kHexDigits[] = "0123456789abcdef";
inline const std::string kNoFormat;

// The eight hexadecimal digits of a 32-bit value at `out`, most
// significant first, made in one 64-bit word: each nibble moved into a byte
// of its own, then '0' added to each and 'a' - '0' - 10 more to those of 10
// and up.
inline void hexDigits8(char* out, std::uint32_t bits) {
    std::uint64_t v = bits;
    v = ((v & 0xFFFF0000u) << 16) | (v & 0xFFFFu);
    v = ((v & 0x0000FF000000FF00u) << 8) | (v & 0x000000FF000000FFu);
    v = ((v & 0x00F000F000F000F0u) << 4) | (v & 0x000F000F000F000Fu);
    const std::uint64_t letters = ((v + 0x0606060606060606u) >> 4) & 0x0101010101010101u;
    v += 0x3030303030303030u + letters * ('a' - '0' - 10);
    // The least significant nibble is in the lowest byte: it goes last.
    if constexpr (std::endian::native == std::endian::little) {
        v = __builtin_bswap64(v);
    }
    std::memcpy(out, &v, sizeof v);
}

// The low `digits` nibbles of an unsigned value at `out`, most significant
// first.
template <class U>
void hexDigits(char* out, U bits, int digits) {
    if constexpr (sizeof(U) == 8) {
        if (digits == 16) {
            hexDigits8(out, static_cast<std::uint32_t>(bits >> 32));
            hexDigits8(out + 8, static_cast<std::uint32_t>(bits));
            return;
        }
    } else if constexpr (sizeof(U) == 4) {
        if (digits == 8) {
            hexDigits8(out, bits);
            return;
        }
    }
    for (int i = 0; i < digits; ++i) {
        out[i] = kHexDigits[(bits >> (4 * (digits - 1 - i))) & 0xF];
    }
}

// The bits of an unsigned value, most significant nibble first.
template <class C, class U>
void putHexDigits(std::basic_ostream<C>& os, U bits, int digits) {
    char text[16];
    hexDigits(text, bits, digits);
    put(os, text, digits);
}

// The element gap and the bits of a single or double at `out` (room for
// 19): the length. The platform's floating-point format 1 exchanges the
// halves of a double; 5 writes nothing.
template <class T>
int hexText(char* out, const T& x, int formatType) {
    std::memcpy(out, "   ", 3);
    if constexpr (std::is_same_v<T, double>) {
        if (formatType == 5) {
            return 0;
        }
        std::uint64_t bits;
        std::memcpy(&bits, &x, sizeof bits);
        if (formatType == 1) {
            bits = (bits << 32) | (bits >> 32);
        }
        hexDigits(out + 3, bits, 16);
        return 19;
    } else {
        std::uint32_t bits;
        std::memcpy(&bits, &x, sizeof bits);
        hexDigits(out + 3, bits, 8);
        return 11;
    }
}

// A value counts as zero when it plus 0.0 equals 0.0 in double precision.
template <class T>
bool countsAsZero(T x) {
    return static_cast<double>(x) + 0.0 == 0.0;
}

template <class P>
using UnsignedOf = std::make_unsigned_t<P>;

}  // namespace writer_detail

struct WriteValue;

// Zero, NaN and the infinities as a 4-character text right-aligned in
// `width`; false, writing nothing, for a finite non-zero value.
template <class T, class C>
bool writeSpecialValue(std::basic_ostream<C>& os, const T& x, const int& width,
                       const bool& blankZero, const WriteValue& /*writer*/) {
    const char* text = nullptr;
    if constexpr (std::is_floating_point_v<T>) {
        if (x == T(0)) {
            text = blankZero ? "    " : "   0";
        } else if (isNaN(x)) {
            text = " NaN";
        } else if (std::isinf(x)) {
            text = x > 0 ? " Inf" : "-Inf";
        }
    } else if (x == T(0)) {
        text = blankZero ? "    " : "   0";
    }
    if (text == nullptr) {
        return false;
    }
    for (int i = 4; i < width; ++i) {
        writer_detail::put(os, ' ');
    }
    writer_detail::put(os, text);
    return true;
}

// The bits of a single or double, after the element gap. The platform's
// floating-point format 1 exchanges the halves of a double; 5 writes nothing.
template <class T, class C>
std::enable_if_t<std::is_floating_point_v<T>> writeHexValue(std::basic_ostream<C>& os, const T& x,
                                                            const std::string& /*format*/) {
    char text[19];
    const int n =
        writer_detail::hexText(text, x, std::is_same_v<T, double> ? utGetFormatType() : 0);
    writer_detail::put(os, text, n);
}

// The bits of an integer (two's complement, two digits per byte) or of a
// logical (one digit); the gap only when asked for.
template <class T, class C>
std::enable_if_t<!std::is_floating_point_v<T>> writeHexValue(std::basic_ostream<C>& os, const T& x,
                                                             const std::string&, bool withGap) {
    if (withGap) {
        writer_detail::put(os, "   ");
    }
    if constexpr (std::is_same_v<T, bool>) {
        writer_detail::putHexDigits(os, static_cast<unsigned>(x) & 0xFu, 1);
    } else {
        writer_detail::putHexDigits(os, static_cast<writer_detail::UnsignedOf<T>>(x),
                                    static_cast<int>(2 * sizeof(T)));
    }
}

// Prints one floating value with a printf format into a fixed area (always
// NUL-terminated, cut at size - 1); returns the characters stored.
template <class T>
std::uint32_t formatIntoBuffer(char* area, std::size_t size, const std::string& format,
                               const T& value) {
    if (size == 0) {
        return 0;
    }
    detail::StreamBufToMemory<char> buffer(area, area + size);
    std::ostream stream(&buffer);
    ostreamPrintf(format, stream, value);
    return static_cast<std::uint32_t>(std::strlen(area));
}

// Prints a text through a printf format ("%8s").
template <class C>
int writeFormattedText(std::basic_ostream<C>& os, const std::string& format,
                       const std::string& text) {
    const std::string copy(text);
    const char* p = copy.c_str();
    return ostreamPrintf(format, os, p);
}

template <class T>
struct EngineeringParts {
    std::int32_t exponent;
    T mantissa;
};

struct RationalParts {
    double numerator;
    double denominator;
};

// The continued-fraction approximation of x within a relative tolerance.
// The expansion stops when the reciprocal is not finite (a subnormal x
// then reads 0/1 rather than NaN/NaN).
RationalParts rationalApproximation(double x, double tolerance);

// The approximations of `count` values (any number), each the same as
// rationalApproximation's: up to kRatioGroup expansions run side by side
// (eight registers of two lanes, or of four with AVX2), so that each waits
// less on the divisions of its own, and a finished one makes room for the
// next values.
inline constexpr int kRatioGroup = 32;
void rationalApproximations(const double* x, int count, double tolerance, RationalParts* out);

// The two forms rationalApproximations chooses between, once, for tests:
// registers of two lanes (the baseline target) and, where the processor
// has AVX2, of four.
enum class RatioLanes { pairs, quads };
bool hasRatioLanes(RatioLanes form);
void rationalApproximations(const double* x, int count, double tolerance, RationalParts* out,
                            RatioLanes form);

// The tolerance of the rational format.
inline constexpr double kRatioTolerance = 1e-6;

struct WriteValue {
    PrintFormat printFormat;
    DestinationType destinationType;
    FormatTypeAndScale formatTypeAndScale;
    double scaleDivisor;
    bool allowTrueFalse;

    template <class T, class C>
    void operator()(std::basic_ostream<C>& os, const T& x) const;

    // Engineering notation of a single or double (an imaginary part's
    // magnitude when `imaginaryPart`).
    template <class T, class C>
    void eng_fcn(std::basic_ostream<C>& os, const T& x, bool imaginaryPart) const;

    // The same text of a finite x into `out` (at least
    // printf_detail::kPadStage + 64 characters); -1 for NaN, the
    // infinities and what the fast text declines.
    template <class T>
    int engText(char* out, const T& x, bool imaginaryPart) const;

    int fieldWidth(FieldWidthFcn width, const PrintFormat& f) const {
        return destinationType == inlineText ? 5 : width(f);
    }

  private:
    template <class T, class C>
    void writeFloating(std::basic_ostream<C>& os, const T& x, const PrintFormat& f) const;
    template <class T, class C>
    void writeInteger(std::basic_ostream<C>& os, const T& x, const PrintFormat& f) const;
};

// Mantissa and exponent (a multiple of 3) of x, in x's own type. Inlined
// into the engineering text: calls would cost a fifth of the element.
template <class T>
[[gnu::always_inline]] inline EngineeringParts<T> engMantissaAndExponent(const T& x,
                                                                         const WriteValue& writer) {
    // Magnitudes by fabs, not by a branch on the sign (as likely either way).
    const T a = std::fabs(x);
    if (a == T(0)) {
        return {0, x};
    }
    std::int32_t e = 0;
    T m = engScaledByThousands(x, a, e);
    const T magnitude = std::fabs(m);
    const bool longForm = std::is_same_v<T, double> && writer.printFormat == PrintFormatLongEng;
    // Only the first characters of the rounded magnitude matter: a
    // magnitude from 1 to below 999.999 rounds to neither "1000" nor "0.".
    char text[printf_detail::kPadStage + 64];
    int length = 0;
    if (magnitude >= T(1) && magnitude < T(999.999)) {
        text[0] = '\0';
    } else if (printf_detail::writeFixed(text, length, static_cast<double>(magnitude),
                                         longForm ? 12 : 4, 0)) {
        text[length] = '\0';
    } else {
        formatIntoBuffer(text, 40, longForm ? "%.12f" : "%.4f", magnitude);
    }
    if (text[0] == '1' && text[1] == '0' && text[2] == '0' && text[3] == '0') {
        m /= T(1000);
        e += 3;
    } else if (m != T(0) && text[0] == '0' && text[1] == '.') {
        m *= T(1000);
        e -= 3;
    }
    return {e, m};
}

// The field of an engineering text: the mantissa through
// "%<width>.<precision>fe+%03d" (or "e-") with the exponent's magnitude.
template <class T>
struct EngineeringField {
    T mantissa;
    int width;
    int precision;
    bool negativeExponent;
    unsigned magnitude;
};

template <class T>
[[gnu::always_inline]] inline EngineeringField<T> engField(const T& x, bool isLong,
                                                           bool imaginaryPart,
                                                           const WriteValue& writer) {
    EngineeringParts<T> parts = engMantissaAndExponent(x, writer);
    const T am = std::fabs(parts.mantissa);
    const int precision = isLong ? (std::is_same_v<T, double> ? 14 : 6) : 4;
    // 0 below 10, 1 below 100, else 2: counted, not branched on.
    const int drop = isLong ? static_cast<int>(am >= T(10)) + static_cast<int>(am >= T(100)) : 0;
    int width;
    if (!isLong) {
        width = imaginaryPart ? 8 : 11;
    } else if (std::is_same_v<T, double>) {
        width = imaginaryPart ? 17 : 20;
    } else {
        width = imaginaryPart ? 9 : 11;
    }
    if (parts.mantissa == T(0)) {
        parts.mantissa = T(0);
    }
    const unsigned int magnitude =
        static_cast<unsigned int>(parts.exponent < 0 ? -parts.exponent : parts.exponent);
    return {parts.mantissa, width, precision - drop, parts.exponent < 0, magnitude};
}

template <class T>
int WriteValue::engText(char* out, const T& x, bool imaginaryPart) const {
    if (!(x - x == T(0))) {
        return -1;  // NaN and the infinities
    }
    const EngineeringField<T> f =
        engField(x, printFormat == PrintFormatLongEng, imaginaryPart, *this);
    return printf_detail::formatEngineering(out, static_cast<double>(f.mantissa), f.width,
                                            f.precision, f.negativeExponent, f.magnitude);
}

template <class T, class C>
void WriteValue::eng_fcn(std::basic_ostream<C>& os, const T& x, bool imaginaryPart) const {
    if constexpr (!std::is_floating_point_v<T>) {
        fl::diag::terminate("eng_fcn should only be executed with floating point numbers.",
                            __FILE__, __LINE__, __func__);
    } else {
        const bool isLong = printFormat == PrintFormatLongEng;
        if (x != T(0)) {
            const int width = (std::is_same_v<T, double> && isLong) ? 25 : 16;
            if (writeSpecialValue(os, x, width, false, *this)) {
                return;
            }
        }
        // "%<width>.<precision>fe+%03d", made without printf.
        char text[printf_detail::kPadStage + 64];
        const int length = engText(text, x, imaginaryPart);
        if (length >= 0) {
            writer_detail::put(os, text, length);
            return;
        }
        const EngineeringField<T> f = engField(x, isLong, imaginaryPart, *this);
        const std::string format = "%" + std::to_string(f.width) + "." +
                                   std::to_string(f.precision) + "fe" +
                                   (f.negativeExponent ? "-%03d" : "+%03d");
        ostreamPrintf(format, os, f.mantissa, f.magnitude);
    }
}

namespace writer_detail {

// The text of a ratio: a format of whole-number fields ("%8.0f/%-6.0f")
// and its values (none for a star). `fitted`: the column forms
// "%8.0f       " and "%8.0f/%-6.0f" with a numerator of at most six digits
// and a denominator of at most six, neither of them negative zero: 15
// characters, whatever the values.
struct RatioText {
    const char* format;
    int count;
    double values[2];
    bool fitted = false;
};

// The digits of v ending just before `end`; their start.
inline char* digitsBefore(char* end, std::uint32_t v) {
    while (v >= 100) {
        const std::uint32_t pair = v % 100;
        v /= 100;
        *--end = printf_detail::kPairs[2 * pair + 1];
        *--end = printf_detail::kPairs[2 * pair];
    }
    if (v >= 10) {
        *--end = printf_detail::kPairs[2 * v + 1];
        *--end = printf_detail::kPairs[2 * v];
    } else {
        *--end = static_cast<char>('0' + v);
    }
    return end;
}

// The three digits of each number below 1000 (leading zeros kept), the
// first in the lowest byte, and in the highest byte the count of its own
// digits ("0" has one).
inline constexpr auto kThreeDigits = [] {
    std::array<std::uint32_t, 1000> table{};
    for (std::uint32_t i = 0; i < 1000; ++i) {
        const std::uint32_t count = 1 + (i >= 10) + (i >= 100);
        table[i] = ('0' + i / 100) | ('0' + i / 10 % 10) << 8 | ('0' + i % 10) << 16 | count << 24;
    }
    return table;
}();

// The digits of v below 10^6 after two zeros, as the little-endian word
// whose bytes in memory are the eight characters (put together in
// registers: small stores read back as one word would stall), from two
// lookups of three digits: a short chain; the count of leading zeros (2 to
// 7) in `zeros`.
inline std::uint64_t eightDigits(std::uint32_t v, int& zeros) {
    if (v < 1000) {
        // Most denominators: one lookup.
        const std::uint32_t lower = kThreeDigits[v];
        zeros = 8 - static_cast<int>(lower >> 24);
        return std::uint64_t(0x3030303030) | std::uint64_t(lower) << 40;
    }
    const std::uint32_t high = v / 1000;
    const std::uint32_t upper = kThreeDigits[high];
    const std::uint32_t lower = kThreeDigits[v - high * 1000];
    zeros = 8 - static_cast<int>(high != 0 ? 3 + (upper >> 24) : lower >> 24);
    return std::uint64_t(0x3030) | std::uint64_t(upper & 0xFFFFFF) << 16 |
           std::uint64_t(lower & 0xFFFFFF) << 40;
}

// The first `zeros` bytes of a word (0 to 7) as a mask, and as blanks
// with the sign "-" in the last of them or without it.
inline constexpr auto kLeadBytes = [] {
    std::array<std::uint64_t, 8> masks{};
    for (int zeros = 0; zeros < 8; ++zeros) {
        masks[zeros] = (std::uint64_t(1) << (8 * zeros)) - 1;
    }
    return masks;
}();
inline constexpr auto kLeadText = [] {
    std::array<std::array<std::uint64_t, 8>, 2> texts{};
    for (int zeros = 0; zeros < 8; ++zeros) {
        const std::uint64_t blanks = 0x2020202020202020u & kLeadBytes[zeros];
        texts[0][zeros] = blanks;
        texts[1][zeros] =
            zeros == 0 ? 0
                       : (blanks & ~(std::uint64_t(0xFF) << (8 * (zeros - 1)))) |
                             std::uint64_t('-') << (8 * (zeros - 1));
    }
    return texts;
}();

// The column text of a fitted ratio at `out` (room for 16): "%8.0f       "
// of the numerator when `whole`, else "%8.0f/%-6.0f" of both; 15
// characters.
inline int fittedRatioChars(char* out, double numerator, double denominator, bool whole) {
    const auto n = static_cast<std::uint32_t>(std::fabs(numerator));
    // The sign bit as a number (signbit goes through a vector register).
    const auto negative = std::bit_cast<std::uint64_t>(numerator) >> 63;
    const auto d = static_cast<std::uint32_t>(denominator);
    if constexpr (std::endian::native == std::endian::little) {
        // Two whole words, no branch on the counts of digits: the
        // numerator's leading zeros become blanks and one of them the sign
        // (it has at most six digits); the denominator's are shifted out,
        // "/" put before its digits and blanks after them (its at most six
        // digits leave the word's last byte a blank, the field's sixteenth
        // character, which the next field overwrites).
        constexpr std::uint64_t kBlanks = 0x2020202020202020u;
        int zeros;
        std::uint64_t word = eightDigits(n, zeros);
        // The sign from a table, not a branch: signs of displayed data are
        // random.
        word = (word & ~kLeadBytes[zeros]) | kLeadText[negative][zeros];
        std::memcpy(out, &word, 8);
        const std::uint64_t below = eightDigits(d, zeros);
        const std::uint64_t ratio =
            '/' | (below >> (8 * zeros)) << 8 | kBlanks << (8 * (9 - zeros));
        const std::uint64_t rest = whole ? kBlanks : ratio;
        std::memcpy(out + 8, &rest, 8);
    } else {
        std::memcpy(out, "                ", 16);
        char* start = digitsBefore(out + 8, n);
        if (negative) {
            start[-1] = '-';
        }
        if (!whole) {
            out[8] = '/';
            int digits = 1;
            while (digits < 6 && d >= printf_detail::kPow10[digits]) {
                ++digits;
            }
            digitsBefore(out + 9 + digits, d);
        }
    }
    return 15;
}

// The text of a ratio at `out` (room for 256): its length, or -1 where
// printf must make it.
inline int ratioChars(char* out, const RatioText& t) {
    if (!t.fitted) {
        return printf_detail::formatWholeValues(out, t.format, t.values, t.count);
    }
    return fittedRatioChars(out, t.values[0], t.values[1], t.count == 1);
}

// A ratio's whole numbers through its format; printf makes what the fast
// form declines.
template <class C>
void putWholeValues(std::basic_ostream<C>& os, const RatioText& t) {
    char text[256];
    const int n = ratioChars(text, t);
    if (n >= 0) {
        put(os, text, n);
    } else if (t.count == 1) {
        ostreamPrintf(t.format, os, t.values[0]);
    } else {
        ostreamPrintf(t.format, os, t.values[0], t.values[1]);
    }
}
template <class C, class... V>
void putWholeValues(std::basic_ostream<C>& os, const char* format, V... values) {
    static_assert(sizeof...(V) == 1 || sizeof...(V) == 2);
    putWholeValues(os, RatioText{format, static_cast<int>(sizeof...(V)), {values...}});
}

// Whether the column forms of r are fitted texts (see RatioText). Asked of
// each value as it must be (a NaN fails it).
inline bool fitsRatioColumns(const RationalParts& r) {
    // On the bits: |n| <= 999999 and 0 <= d <= 999999 without the sign bit
    // (doubles without it order as their bits; NaN lies above the limit).
    constexpr std::uint64_t kLimit = std::bit_cast<std::uint64_t>(999999.0);
    return (std::bit_cast<std::uint64_t>(r.numerator) & 0x7FFFFFFFFFFFFFFF) <= kLimit &&
           std::bit_cast<std::uint64_t>(r.denominator) <= kLimit;
}

// The ratio of a real value (its approximation r): unpadded inline, fixed
// fields in columns.
inline RatioText realRatioText(DestinationType destination, const RationalParts& r) {
    const bool tooLarge = r.denominator > 999999 || std::fabs(r.numerator) > 999999;
    if (destination == inlineText) {
        if (tooLarge) {
            return {"*", 0, {}};
        }
        if (r.denominator == 1) {
            return {"%.0f", 1, {r.numerator}};
        }
        return {"%.0f/%-.0f", 2, {r.numerator, r.denominator}};
    }
    if (destination == multiColumn && tooLarge) {
        return {"       *       ", 0, {}};
    }
    const bool fitted = fitsRatioColumns(r);
    if (r.denominator == 1) {
        return {"%8.0f       ", 1, {r.numerator}, fitted};
    }
    return {"%8.0f/%-6.0f", 2, {r.numerator, r.denominator}, fitted};
}

}  // namespace writer_detail

// A ratio of a real value: unpadded inline, fixed fields in columns.
template <class C>
void writeRational(const WriteValue& writer, std::basic_ostream<C>& os, double x) {
    writer_detail::putWholeValues(
        os, writer_detail::realRatioText(writer.destinationType,
                                         rationalApproximation(x, kRatioTolerance)));
}

// A ratio of an imaginary part's magnitude, ending in "i".
template <class C>
void writeComplexRational(const WriteValue& writer, std::basic_ostream<C>& os, double a) {
    const RationalParts r = rationalApproximation(a, kRatioTolerance);
    if (writer.destinationType == inlineText) {
        if (r.denominator == 1) {
            writer_detail::putWholeValues(os, " %.0fi", r.numerator);
        } else {
            writer_detail::putWholeValues(os, " %.0f/%.0fi", r.numerator, r.denominator);
        }
        return;
    }
    const bool tooLarge = r.denominator > 99999 || r.numerator > 99999;
    if (writer.destinationType == multiColumn && tooLarge) {
        writer_detail::put(os, "      *     ");
    } else if (r.denominator == 1) {
        writer_detail::putWholeValues(os, "%5.0fi      ", r.numerator);
    } else {
        const double d = r.denominator;
        const char* format = d < 10      ? "%5.0f/%1.0fi    "
                             : d < 100   ? "%5.0f/%2.0fi   "
                             : d < 1000  ? "%5.0f/%3.0fi  "
                             : d < 10000 ? "%5.0f/%4.0fi "
                                         : "%5.0f/%5.0fi";
        writer_detail::putWholeValues(os, format, r.numerator, r.denominator);
    }
}

// An integer-valued single or double written as an integer, when the data
// is whole, unscaled and in one of the formats 1 to 6.
template <class T, class C>
bool writeWholeNumber(const WriteValue& writer, std::basic_ostream<C>& os,
                      const std::string& format, const T& x) {
    const FormatTypeAndScale& fts = writer.formatTypeAndScale;
    const PrintFormat f = writer.printFormat;
    if (fts.formatType != 0 || writer.scaleDivisor != 1.0 || f < PrintFormatShort ||
        f > PrintFormatLongG) {
        return false;
    }
    const double v = static_cast<double>(x);
    if (f >= PrintFormatShortE && !(std::fabs(v) < 1e9)) {
        return false;
    }
    // "%ld" reads a long, 64 bits here.
    if (v < 0) {
        if (!(v > -9223372036854775808.0)) {
            return false;
        }
        const long n = static_cast<long>(v);
        if (!(static_cast<T>(n) == x)) {
            return false;
        }
        ostreamPrintf(format, os, n);
    } else {
        if (!(v > -1.0 && v < 18446744073709551616.0)) {
            return false;
        }
        const unsigned long n = static_cast<unsigned long>(v);
        if (!(static_cast<T>(n) == x)) {
            return false;
        }
        ostreamPrintf(format, os, n);
    }
    return true;
}

// An integer right-aligned in a field of digit count + 3; single and double
// go as 64-bit integers truncated toward zero.
template <class T, class C>
void writeIntegerField(const WriteValue& writer, std::basic_ostream<C>& os, const T& x) {
    const std::int32_t width = writer.formatTypeAndScale.digits + 3;
    const std::uint32_t w = width < 0 ? 0u : static_cast<std::uint32_t>(width);
    if constexpr (std::is_floating_point_v<T>) {
        const double v = static_cast<double>(x);
        const long long n = std::isfinite(v) && std::fabs(v) < 9223372036854775808.0
                                ? static_cast<long long>(v)
                                : 0;
        ostreamPrintf(getIntegerFieldFormat<std::int64_t>(w), os, n);
    } else if (w < 40) {
        // The cached format itself: no copy per element.
        ostreamPrintf(integerFieldFormatCache<T>()[w], os, toPrintfArgument<T>(x));
    } else {
        ostreamPrintf(getIntegerFieldFormat<T>(w), os, toPrintfArgument<T>(x));
    }
}

template <class T, class C>
void WriteValue::writeFloating(std::basic_ostream<C>& os, const T& x, const PrintFormat& f) const {
    switch (f) {
        case PrintFormatPlus:
            writer_detail::put(os, x == T(0) ? ' ' : (T(0) > x ? '-' : '+'));
            return;
        case PrintFormatHex:
            // The bits need no format: none is looked up per element.
            writeHexValue(os, x, writer_detail::kNoFormat);
            return;
        case PrintFormatShortEng:
        case PrintFormatLongEng:
            eng_fcn(os, x, false);
            return;
        case PrintFormatRational:
            writeRational(*this, os, static_cast<double>(x));
            return;
        default:
            break;
    }
    if (!(formatTypeAndScale.formatType == 2 && writer_detail::countsAsZero(x))) {
        if (writeSpecialValue(os, x, fieldWidth(formatTypeAndScale.realWidth, f), false, *this)) {
            return;
        }
    }
    const std::string t = formatTypeAndScale.realFormat(f);
    if (writeWholeNumber(*this, os, t, x)) {
        return;
    }
    ostreamPrintf(t, os, static_cast<T>(static_cast<double>(x) / scaleDivisor));
}

template <class T, class C>
void WriteValue::writeInteger(std::basic_ostream<C>& os, const T& x, const PrintFormat& f) const {
    if (f == PrintFormatPlus) {
        writer_detail::put(os, x == T(0) ? ' ' : (isNegative(x) ? '-' : '+'));
    } else if (f == PrintFormatHex) {
        writeHexValue(os, x, std::string(), true);
    } else {
        writeIntegerField(*this, os, x);
    }
}

template <class T, class C>
void WriteValue::operator()(std::basic_ostream<C>& os, const T& x) const {
    if (printFormat == PrintFormatDebug) {
        // Debug is short outside the matrix printer (its header is the
        // printer's), for every step, the whole-number path included.
        WriteValue asShort = *this;
        asShort.printFormat = PrintFormatShort;
        asShort(os, x);
        return;
    }
    const PrintFormat f = printFormat;
    if constexpr (std::is_same_v<T, bool>) {
        // "+" and hex keep their own forms; the words replace the digit only.
        if (f == PrintFormatPlus) {
            writer_detail::put(os, x ? '+' : ' ');
        } else if (f == PrintFormatHex) {
            writeHexValue(os, x, std::string(), true);
        } else if (allowTrueFalse && displayUseTrueFalse()) {
            writeFormattedText(os, "%8s", x ? "true" : "false");
        } else {
            writeIntegerField(*this, os, x);
        }
    } else if constexpr (isComplexKind<T>) {
        using P = ElementPart<T>;
        P re = x.real();
        const P im = x.imag();
        if constexpr (std::is_floating_point_v<P>) {
            if (f != PrintFormatHex && re == P(0)) {
                re = P(0);
            }
            writeFloating(os, re, f);
        } else {
            writeInteger(os, re, f);
        }
        if (f == PrintFormatBank || f == PrintFormatPlus) {
            return;
        }
        if (f != PrintFormatHex) {
            writer_detail::put(os, isNegative(im) ? " -" : " +");
        }
        if constexpr (std::is_floating_point_v<P>) {
            const P a = P(0) > im ? -im : im;
            const P s = static_cast<P>(static_cast<double>(a) / scaleDivisor);
            const bool z = writer_detail::countsAsZero(s);
            if (f == PrintFormatHex) {
                writeHexValue(os, im, formatTypeAndScale.imagFormat(f));
            } else if (f == PrintFormatShortEng || f == PrintFormatLongEng) {
                eng_fcn(os, a, true);
            } else if (f == PrintFormatRational) {
                writeComplexRational(*this, os, static_cast<double>(s));
                return;
            } else if (z || !writeSpecialValue(os, a, fieldWidth(formatTypeAndScale.imagWidth, f),
                                               true, *this)) {
                const std::string t = formatTypeAndScale.imagFormat(f);
                if (!writeWholeNumber(*this, os, t, s)) {
                    ostreamPrintf(t, os, z ? P(0) : s);
                }
            }
        } else {
            using U = writer_detail::UnsignedOf<P>;
            if (f == PrintFormatHex) {
                writeHexValue(os, im, std::string(), true);
            } else {
                const std::int32_t width = formatTypeAndScale.digits + 3;
                ostreamPrintf(getIntegerFieldFormat<U>(width < 0 ? 0u : width), os,
                              toPrintfArgument<U>(magnitude(im)));
            }
        }
        writer_detail::put(os, 'i');
    } else if constexpr (std::is_floating_point_v<T>) {
        writeFloating(os, x, f);
    } else {
        writeInteger(os, x, f);
    }
}

// One element with a uniform signature: divisor 1.0, true/false allowed.
template <class T, class C>
void writeValue(std::basic_ostream<C>& os, const T& element, PrintFormat format,
                DestinationType destination, FormatTypeAndScale decision) {
    const WriteValue writer{format, destination, decision, 1.0, true};
    writer(os, element);
}

}  // namespace services::io
