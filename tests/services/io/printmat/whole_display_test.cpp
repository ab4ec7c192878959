// Whole displays, every format over many kinds, shapes, widths and value
// sets, against digests of the texts this code wrote before its row loop
// was reworked: any byte that moves changes a digest.

#include <cmath>
#include <complex>
#include <cstdint>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <foundation/core/io/uostream.hpp>
#include <services/io/printmat/print_matrix.hpp>
#include <ut/interrupt.hpp>

#include "support/arrays.hpp"
#include "support/vm.hpp"

namespace {

using namespace services::io;

// FNV-1a over the UTF-16 units.
std::uint64_t digest(const std::u16string& text, std::uint64_t h = 14695981039346656037ull) {
    // The second parameter lets digests be chained: passing the result for one text as the start
    // for the next gives the digest of both texts joined.
    for (const char16_t c : text) {
        // A whole 16-bit unit goes in at each step, not a byte. The product wraps modulo 2^64,
        // which is well defined for unsigned arithmetic.
        h = (h ^ static_cast<std::uint64_t>(c)) * 1099511628211ull;
    }
    return h;
}

std::u16string show(const oxArray* array, PrintFormat format, FormatSpacing spacing,
                    std::size_t width) {
    std::basic_stringbuf<char16_t> buffer;
    foundation::core::io::uostream out(&buffer);
    // The fixed name makes the name line and its spacing part of each digest.
    impl::ioPrintMatrix(out, "x", array, format, spacing, utGetInterruptState(), width);
    return buffer.str();
}

// The value sets: random everyday values with the special ones among them,
// values that take a common scale factor (large and small), whole numbers,
// and magnitudes over the whole double range.
enum class Values { kMixed, kLarge, kSmall, kWhole, kWide };

// Makes one value from a single 64-bit draw, taking sign, fraction and choices from different bits
// of it. An added or removed draw would shift every later value of the array and so change the
// digests.
double valueOf(Values set, std::mt19937_64& random) {
    const std::uint64_t bits = random();
    // The top 53 bits fit a double exactly, so the largest result is 1 - 2^-53. Unlike the
    // standard distributions, this arithmetic does not depend on the library in use.
    const double unit = static_cast<double>(bits >> 11) * 0x1p-53;  // [0, 1)
    const double sign = (bits & 1) != 0 ? -1.0 : 1.0;
    switch (set) {
        case Values::kMixed: {
            constexpr double kSpecial[] = {0.0,
                                           -0.0,
                                           std::numeric_limits<double>::quiet_NaN(),
                                           std::numeric_limits<double>::infinity(),
                                           -std::numeric_limits<double>::infinity(),
                                           0.5,
                                           999.99995,
                                           1e-5};
            // About one draw in nine becomes a special value. The index comes from bits 4 to 6,
            // apart from the sign bit.
            if ((bits >> 8) % 9 == 0) {
                return kSpecial[(bits >> 4) % 8];
            }
            return sign * unit * 999.0;
        }
        case Values::kLarge:
            // The magnitude starts at 1, so this set never holds a zero.
            return sign * (1.0 + unit * 123456.0);
        case Values::kSmall:
            return sign * unit * 0.00123;
        case Values::kWhole:
            // Magnitudes run from 0 to 99999; a drawn zero with a negative sign becomes negative
            // zero.
            return sign * static_cast<double>((bits >> 20) % 100000);
        case Values::kWide: {
            // The exponent runs from -300 to 299 and the factor before it stays below 2, so the
            // double is finite and never zero.
            const int e = static_cast<int>((bits >> 5) % 600) - 300;
            return sign * (1.0 + unit) * std::pow(10.0, e);
        }
    }
    return 0.0;
}

template <class T>
T elementOf(Values set, std::mt19937_64& random) {
    using P = typename testsupport::Kind<T>::part;
    const auto part = [&]() -> P {
        if constexpr (std::is_floating_point_v<P>) {
            return static_cast<P>(valueOf(set, random));
        } else if constexpr (std::is_same_v<P, bool>) {
            return (random() & 1) != 0;
        } else {
            // Any value of the kind, small ones more often.
            const std::uint64_t bits = random();
            // The second remainder folds 56 to 63 back onto 0 to 7. A shift of 50 leaves six of
            // the 56 bits, hence a value from 0 to 63.
            const int shift = static_cast<int>(bits % 64);
            P v;
            const std::uint64_t raw = (bits >> 8) >> (shift % 56);
            // Copies the first bytes of raw, the low ones on a little-endian machine; the element
            // type must not be wider than eight bytes.
            std::memcpy(&v, &raw, sizeof v);
            return v;
        }
    };
    if constexpr (!std::is_same_v<T, P>) {
        // Drawn in a statement of its own so that the real part always takes the first draw; the
        // order in which two arguments of one call are evaluated is unspecified.
        const P re = part();
        return T(re, part());
    } else {
        return part();
    }
}

template <class T>
matrix::array_ptr filled(std::size_t m, std::size_t n, Values set, std::uint64_t seed) {
    using P = typename testsupport::Kind<T>::part;
    matrix::array_ptr a(oxCreateNumericMatrix(m, n, matrix::detail::element_traits<P>::class_id,
                                              testsupport::Kind<T>::complexity));
    T* data = static_cast<T*>(oxGetData(a.get()));
    std::mt19937_64 random(seed);
    // Fills in storage order, down each column, so the shape decides which row a given draw lands
    // in.
    for (std::size_t i = 0; i < m * n; ++i) {
        data[i] = elementOf<T>(set, random);
    }
    return a;
}

struct Shape {
    std::size_t m, n;
};

// Several column groups with a short last one, a lone value, one long row.
constexpr Shape kShapes[] = {{7, 11}, {1, 1}, {3, 40}};
constexpr std::size_t kWidths[] = {80, 37, 200};
constexpr Values kSets[] = {Values::kMixed, Values::kLarge, Values::kSmall, Values::kWhole,
                            Values::kWide};

template <class T>
std::uint64_t digestOfKind(PrintFormat format, std::uint64_t h) {
    std::uint64_t seed = 1;
    for (const Values set : kSets) {
        for (const Shape& shape : kShapes) {
            // Every pair of set and shape has its own seed, 1 to 15, and all widths display the
            // same array. Reordering kSets or kShapes would pair them with other seeds and change
            // the digests.
            const auto a = filled<T>(shape.m, shape.n, set, seed++);
            for (const std::size_t width : kWidths) {
                // One width of the three uses loose spacing, so both spacings are covered without
                // doubling the displays.
                const FormatSpacing spacing =
                    width == 37 ? FormatSpacingLoose : FormatSpacingCompact;
                h = digest(show(a.get(), format, spacing, width), h);
            }
        }
    }
    return h;
}

// Chains nine kinds and one sparse array into a single value: 9 * 5 * 3 * 3 + 1 = 406 displays per
// format. The order of the calls is part of the result, and a mismatch names the format but not
// the kind.
std::uint64_t digestOfFormat(PrintFormat format) {
    std::uint64_t h = 14695981039346656037ull;
    h = digestOfKind<double>(format, h);
    h = digestOfKind<float>(format, h);
    h = digestOfKind<std::int32_t>(format, h);
    h = digestOfKind<std::int8_t>(format, h);
    h = digestOfKind<std::uint64_t>(format, h);
    h = digestOfKind<bool>(format, h);
    h = digestOfKind<std::complex<double>>(format, h);
    h = digestOfKind<std::complex<float>>(format, h);
    h = digestOfKind<std::complex<std::int16_t>>(format, h);
    // Sparse rows: one line per stored value.
    const auto s = testsupport::sparse<double>(
        20, 30, {{0, 0, 1.5}, {19, 0, -2.25}, {3, 7, 1e-9}, {4, 7, 12345.678}, {0, 29, -0.0}});
    h = digest(show(s.get(), format, FormatSpacingCompact, 80), h);
    return h;
}

TEST(WholeDisplay, EveryFormatAsBefore) {
    testsupport::ActiveVm vm;
    struct Case {
        PrintFormat format;
        const char* name;
        std::uint64_t expected;
    };
    // The debug format has no entry: it prints addresses, which differ from run to run and so have
    // no fixed digest. A deliberate change to the text of a format needs a new value here.
    const Case cases[] = {
        {PrintFormatShort, "short", 0x7fe721d9dc24fe96ull},
        {PrintFormatLong, "long", 0xcc3f131d01339755ull},
        {PrintFormatShortE, "shortE", 0xd51de9e8c5ccca20ull},
        {PrintFormatLongE, "longE", 0xe1a3cc7da794c8bfull},
        {PrintFormatShortG, "shortG", 0xe54eccad4f23f4c4ull},
        {PrintFormatLongG, "longG", 0xc8fc8783d1e462bdull},
        {PrintFormatShortEng, "shortEng", 0x5a50655e0ad9f814ull},
        {PrintFormatLongEng, "longEng", 0xd4d133086495abedull},
        {PrintFormatHex, "hex", 0xa99b7c1ac2626282ull},
        {PrintFormatPlus, "plus", 0x7cab062e91900a9eull},
        {PrintFormatBank, "bank", 0xe21b1d6328d05bddull},
        {PrintFormatRational, "rational", 0xbeaff768c3e8e5beull},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(digestOfFormat(c.format), c.expected) << c.name;
    }
}

}  // namespace
