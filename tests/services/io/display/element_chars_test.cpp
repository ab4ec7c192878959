// The compact display's element texts made straight as characters against
// the general path (the element's own format decision and WriteValue
// through a stream), element by element and for whole vectors of every
// kind: the same text, byte for byte.

#include "services/io/display/element_chars.hpp"

#include <bit>
#include <cmath>
#include <complex>
#include <cstdint>
#include <limits>
#include <random>
#include <string>
#include <tuple>
#include <vector>

#include <gtest/gtest.h>

#include <services/io/display/compact_display.hpp>
#include <services/io/printutil/size_string.hpp>
#include <services/io/text/hotlinks.hpp>
#include <services/state/java.hpp>
#include <ut/format_type.hpp>

#include "services/io/display/element_text.hpp"
#include "support/arrays.hpp"

namespace {

using services::io::PrintFormat;
using services::io::display_detail::ElementTexts;

constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// Walks the enumerators as integers from PrintFormatShort to PrintFormatLongEng, both included. A
// format numbered outside these two ends would go untested, and a gap between them would yield a
// value that names no format.
std::vector<PrintFormat> allFormats() {
    std::vector<PrintFormat> formats;
    for (int f = services::io::PrintFormatShort; f <= services::io::PrintFormatLongEng; ++f) {
        formats.push_back(static_cast<PrintFormat>(f));
    }
    return formats;
}

// Used for failure messages only: units beyond ASCII become '?', so two different texts can look
// alike here. The comparisons themselves work on the UTF-16 text.
std::string narrow(const std::u16string& s) {
    std::string out;
    for (const char16_t c : s) {
        out += c < 0x80 ? static_cast<char>(c) : '?';
    }
    return out;
}

// The general path's text, and the text as the display now appends it
// after some text already there.
template <class T>
void expectSameText(const T& x, PrintFormat f) {
    ElementTexts& texts = ElementTexts::ofThisThread();
    // Copied into a string of its own before append runs on the same per-thread object, so the
    // expected text cannot depend on what append does there.
    const std::u16string general(texts.text(x, f));
    services::io::display_detail::LineUnits line;
    // The three units put in first show that append adds to the line instead of overwriting it.
    // The count it returns covers the new units only: for a text of 6 units the line holds 9 and n
    // is 6.
    line.append(std::u16string_view(u"ab "));
    const std::size_t n = texts.append(line, x, f);
    // The unary plus promotes 8-bit integers to int, so that the message shows a number and not a
    // character. A failing ASSERT returns from this helper only, and the calling loops go on with
    // the next value.
    ASSERT_EQ(line.text(), u"ab " + general)
        << "format " << f << " value " << +x << " general \"" << narrow(general) << "\"";
    ASSERT_EQ(n, general.size());
}

// The value and its neighbours a few units in the last place away.
template <class T>
void addWithNeighbours(std::vector<T>& values, T x, int steps = 3) {
    values.push_back(x);
    T below = x;
    T above = x;
    // Each turn moves one representable value further out on both sides, so the default of 3 steps
    // adds 7 values in all. Stepping up from the largest finite value gives infinity, which then
    // stays infinity.
    for (int i = 0; i < steps; ++i) {
        below = std::nextafter(below, -std::numeric_limits<T>::infinity());
        above = std::nextafter(above, std::numeric_limits<T>::infinity());
        values.push_back(below);
        values.push_back(above);
    }
}

// Both signs of: the powers of ten and their neighbours over the whole
// range, the magnitudes where an element's decision changes its exponent,
// ties of every count of decimals the formats use, whole numbers around
// 10^9, 2^53 and 2^63, subnormals, zeros, NaN, the infinities, and random
// values over the whole range (by their bits) and in the usual magnitudes.
template <class T>
std::vector<T> floatingValues() {
    std::vector<T> values;
    using L = std::numeric_limits<T>;
    // min_exponent10 belongs to the smallest normal power of ten; starting 8 decades lower takes
    // in subnormals. For double that is 1e-315, for float 1e-45, which rounds to the smallest
    // subnormal.
    for (int e = L::min_exponent10 - 8; e <= L::max_exponent10; ++e) {
        addWithNeighbours(values, static_cast<T>(std::pow(10.0L, e)), 2);
    }
    for (const double b : {0.0009, 0.001, 0.0011, 0.01, 0.1, 1.0, 10.0, 99.0, 99.5, 100.0, 101.0,
                           998.0, 999.0, 999.99995, 1000.0, 1001.0, 1e9 - 1, 1e9, 1e9 + 1, 1e17,
                           1e18, 0x1p52, 0x1p53, 0x1p63, 0x1p64}) {
        addWithNeighbours(values, static_cast<T>(b), 4);
    }
    // The half puts a 5 one digit after the last of p decimals: k = 1 and p = 4 give 37.5 / 10000
    // = 0.00375, midway between 0.0037 and 0.0038. Most such quotients have no exact binary form,
    // so they land just beside the tie and show whether rounding looks at the true value.
    for (const int p : {2, 4, 5, 7, 15}) {
        for (int k = 0; k < 40; ++k) {
            values.push_back(static_cast<T>((k * 37 + 0.5) / std::pow(10.0, p)));
            values.push_back(static_cast<T>((k * 911 + 0.5) / std::pow(10.0, p)));
        }
    }
    // Ties exact in binary.
    for (int k = 0; k < 200; ++k) {
        // The divisors are powers of two, so nothing is lost: 0.5 / 32 is exactly 0.015625, a tie
        // at five decimals. The last of the three forms, such as 1000.5, is a tie at no decimals.
        values.push_back(static_cast<T>((k + 0.5) / 16384.0));
        values.push_back(static_cast<T>((k + 0.5) / 32.0));
        values.push_back(static_cast<T>(k * 1000 + 0.5));
    }
    for (const T x : {L::denorm_min(), L::min(), L::max(), L::epsilon(), T(0), T(0.25),
                      T(12345.678), T(7), T(-3), L::infinity(), L::quiet_NaN()}) {
        values.push_back(x);
    }
    // A fixed seed gives the same values on every run, so a failure can be repeated.
    std::mt19937_64 random(29);
    using Bits = std::conditional_t<sizeof(T) == 8, std::uint64_t, std::uint32_t>;
    for (int i = 0; i < 4000; ++i) {
        // Random bits spread the exponents evenly over the type's range, which random numbers from
        // an interval would not do. NaN and infinity patterns can come up too. For float the low
        // 32 bits are used.
        values.push_back(std::bit_cast<T>(static_cast<Bits>(random())));
    }
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    std::uniform_int_distribution<int> exponent(-6, 12);
    for (int i = 0; i < 4000; ++i) {
        values.push_back(static_cast<T>(unit(random) * std::pow(10.0, exponent(random))));
        values.push_back(static_cast<T>(std::round(unit(random) * std::pow(10.0, exponent(random)))));
    }
    // The count is taken before the loop because the loop appends to the same vector; testing
    // against values.size() would never end. Negating every value also yields the negative zero.
    const std::size_t n = values.size();
    for (std::size_t i = 0; i < n; ++i) {
        values.push_back(-values[i]);
    }
    return values;
}

template <class T>
std::vector<T> integerValues() {
    using L = std::numeric_limits<T>;
    std::vector<T> values = {L::min(), L::max(), T(0), T(1), T(9), T(10), T(99), T(100)};
    // The minimum has no positive counterpart in its own type, so its neighbour is tried as well:
    // for 8 bits -128 cannot be negated within the type, while -127 can.
    if constexpr (std::is_signed_v<T>) {
        for (const T x : {T(-1), T(-9), T(-10), T(L::min() + 1)}) {
            values.push_back(x);
        }
    }
    std::mt19937_64 random(41);
    for (int i = 0; i < 2000; ++i) {
        values.push_back(static_cast<T>(random()));
        // The remainder brings in numbers of one to three digits, which are rare among random
        // 64-bit values. For signed types it keeps the sign. The outer cast is needed because the
        // 8-bit and 16-bit types are promoted to int by the operator.
        values.push_back(static_cast<T>(static_cast<T>(random()) % 1000));
    }
    return values;
}

TEST(DisplayElementChars, FloatingTextsAreTheGeneralPathsInEveryFormat) {
    svJavaSetSupport(JOI_None);
    const std::vector<double> doubles = floatingValues<double>();
    const std::vector<float> floats = floatingValues<float>();
    for (const PrintFormat f : allFormats()) {
        for (const double x : doubles) {
            expectSameText(x, f);
        }
        for (const float x : floats) {
            expectSameText(x, f);
        }
    }
}

TEST(DisplayElementChars, HexTextsFollowTheFloatingPointFormat) {
    svJavaSetSupport(JOI_None);
    for (const int type : {1, 5, 0}) {
        // The type is set before the texts are made, and both paths then run under the same
        // setting, so they must agree for each of the three.
        utSetFormatTypeForTest(type);
        for (const double x : {1.5, -0.0, kNaN, -kInf, 5e-324, 1e300}) {
            expectSameText(x, services::io::PrintFormatHex);
            expectSameText(static_cast<float>(x), services::io::PrintFormatHex);
        }
    }
    // The loop ends with type 0 set; this call replaces it before other tests run.
    utSetFormatTypeForTest(-1);
}

TEST(DisplayElementChars, IntegerTextsAreTheGeneralPathsInEveryFormat) {
    svJavaSetSupport(JOI_None);
    // The argument only carries a type: its value is never read, and decltype recovers T from it.
    const auto each = [](auto tag) {
        using T = decltype(tag);
        for (const PrintFormat f : allFormats()) {
            for (const T x : integerValues<T>()) {
                expectSameText(x, f);
            }
        }
    };
    // The tuple serves as a list of types. The comma fold calls the lambda once for each, in the
    // order written.
    std::apply([&](auto... tags) { (each(tags), ...); },
               std::tuple<std::int8_t, std::uint8_t, std::int16_t, std::uint16_t, std::int32_t,
                          std::uint32_t, std::int64_t, std::uint64_t>{});
}

// The compact display as it was written before its element texts were made
// as characters: every element's text by the general path.
struct Reference {
    // Builds two texts in one pass: full, with all elements, and kept, the longest run from the
    // start that still leaves room for the ellipsis and the size text. Afterwards full is
    // preferred, then kept, and if neither fits exceedsWidth is set. An empty range gives an empty
    // text of width 0.
    template <class It>
    services::io::impl::CompactDisplayOutput operator()(It first, It last,
                                                        const oxArray* array) const {
        services::io::impl::CompactDisplayOutput out;
        // Written as a negation so that a NaN width is refused together with the negative ones;
        // width < 0 would let NaN through.
        if (!(width >= 0)) {
            out.exceedsWidth = true;
            return out;
        }
        const auto [ellipsis, ellipsisWidth] = GetEllipsisCharacterInUse();
        // True from two elements on. The first test guards std::next, which must not be applied to
        // the end of an empty range.
        const bool several = first != last && std::next(first) != last;
        const bool wholeOrNothing = contract.displayKind == 2;
        // Made before the loop because its length counts in the room each element needs, even
        // though the size is shown only with a shortened text.
        const std::u16string size =
            ioSizeDisplay(array, contract.printFormat, true, wholeOrNothing);
        std::u16string full;
        std::u16string kept;
        bool allKept = true;
        for (It it = first; it != last; ++it) {
            // Once full is wider than the line it can no longer fit, and kept cannot grow either,
            // since each further element needs at least as much room. Stopping here therefore
            // changes no result.
            if (width < static_cast<double>(full.size())) {
                break;
            }
            // Through a copy: the elements of a vector of bool are references.
            const typename std::iterator_traits<It>::value_type element = *it;
            const std::u16string text(
                ElementTexts::ofThisThread().text(element, contract.printFormat));
            if (it == first) {
                full = kept = text;
                continue;
            }
            full += u' ' + text;
            if (!allKept) {
                continue;
            }
            // An element that is not the last must leave room for what follows a cut. With 5 units
            // kept, a text of 1, an ellipsis 3 wide, a separator of 1 and a size text of 5, it
            // needs 7 + 11 = 18 columns; as the last element it needs only 7.
            double need = static_cast<double>(kept.size() + 1 + text.size());
            if (std::next(it) != last) {
                need += 1 + ellipsisWidth + 1 + contract.elementSeparatorWidth +
                        static_cast<double>(size.size());
            }
            if (width >= need) {
                kept += u' ' + text;
            } else {
                // From here on kept stays as it is, even if a later, shorter element would fit,
                // because the text must not skip elements. The loop goes on to let full grow,
                // which decides whether everything fits.
                allKept = false;
            }
        }
        const bool fits = width >= static_cast<double>(full.size());
        if (wholeOrNothing && !fits) {
            out.exceedsWidth = true;
            return out;
        }
        // A single element is shown whole even when it is wider than the line, as there is nothing
        // to shorten. With displayKind 2 this point is reached only if the text fits.
        if (!several || fits) {
            out.hasDisplayText = true;
            out.displayWidth = static_cast<double>(full.size());
            out.displayText = full;
            return out;
        }
        // Counted before the ellipsis is appended, because the ellipsis counts by its display
        // width and not by its number of units. If allKept still holds here, the first element
        // alone was wider than the line, and the width test below fails.
        double shortened = static_cast<double>(kept.size());
        if (!allKept) {
            kept += u' ' + ellipsis + u' ';
            shortened +=
                ellipsisWidth + 2 + contract.elementSeparatorWidth + static_cast<double>(size.size());
        }
        if (width >= shortened) {
            out.hasDisplayText = true;
            out.displayWidth = shortened;
            out.displayText = kept;
            // The first and last unit of the size text are dropped, although the width above
            // counted them.
            out.sizeText = size.substr(1, size.size() - 2);
            return out;
        }
        out.exceedsWidth = true;
        return out;
    }

    double width;
    services::io::ContainerDisplayContract contract;
};

// EXPECT rather than ASSERT, so one mismatch reports every differing field. extraText is demanded
// empty in the first output only; the reference never fills it.
void expectSameOutput(const services::io::impl::CompactDisplayOutput& a,
                      const services::io::impl::CompactDisplayOutput& b, const std::string& what) {
    EXPECT_EQ(a.hasDisplayText, b.hasDisplayText) << what;
    EXPECT_EQ(a.exceedsWidth, b.exceedsWidth) << what;
    EXPECT_EQ(a.displayText, b.displayText) << what << " \"" << narrow(b.displayText) << "\"";
    EXPECT_EQ(a.displayWidth, b.displayWidth) << what;
    EXPECT_EQ(a.sizeText, b.sizeText) << what;
    EXPECT_TRUE(a.extraText.empty()) << what;
}

// A random element: mixed magnitudes (whole and not, some needing a
// scale), the special values, both signs; integers over their range.
template <class P>
P randomPart(std::mt19937_64& random) {
    if constexpr (std::is_same_v<P, bool>) {
        return (random() & 1) != 0;
    } else if constexpr (std::is_integral_v<P>) {
        // About a quarter of the integers come from the whole range; the others are 0 to 49, so
        // that many short texts fit on a line.
        return (random() & 3) == 0 ? static_cast<P>(random()) : static_cast<P>(random() % 50);
    } else {
        // Five of the sixteen picks are special or whole values. The other eleven give a fraction
        // below 1 times a power of ten from -10 to 19, so one vector mixes very different
        // magnitudes.
        const int pick = static_cast<int>(random() % 16);
        const double sign = (random() & 1) != 0 ? -1.0 : 1.0;
        const double unit = static_cast<double>(random() % 100000) / 100000.0;
        switch (pick) {
            case 0:
                return static_cast<P>(sign * 0.0);
            case 1:
                return static_cast<P>(kNaN);
            case 2:
                return static_cast<P>(sign * kInf);
            case 3:
                return static_cast<P>(sign * static_cast<double>(random() % 1000));
            case 4:
                return static_cast<P>(sign * static_cast<double>(random() % 10000000000ull));
            default:
                return static_cast<P>(sign * unit *
                                      std::pow(10.0, static_cast<int>(random() % 30) - 10));
        }
    }
}

template <class T>
T randomElement(std::mt19937_64& random) {
    if constexpr (services::io::isComplexKind<T>) {
        using P = typename T::value_type;
        // The order in which the two arguments are evaluated is unspecified, so compilers may swap
        // the drawn parts. That does no harm, since both outputs are made from the same finished
        // values.
        return T(randomPart<P>(random), randomPart<P>(random));
    } else {
        return randomPart<T>(random);
    }
}

template <class T>
void compareRandomVectors(bool sparse) {
    // The seed depends on the element size and on sparse, so each run repeats exactly: double
    // gives 1048 when dense and 1055 when sparse. Types of equal size share a seed.
    std::mt19937_64 random(sizeof(T) * 131 + (sparse ? 7 : 0));
    for (int round = 0; round < 60; ++round) {
        const std::size_t n = 1 + random() % 30;
        std::vector<T> values(n);
        std::vector<testsupport::Stored<T>> stored;
        for (std::size_t i = 0; i < n; ++i) {
            values[i] = randomElement<T>(random);
            if (sparse && (random() & 1) != 0) {
                stored.push_back({0, i, values[i]});
            } else if (sparse) {
                // A position that is not stored reads as zero, so the plain vector must hold zero
                // there too. The reference walks this vector while the display walks the sparse
                // array.
                values[i] = T();
            }
        }
        const matrix::array_ptr array =
            sparse ? testsupport::sparse<T>(1, n, stored) : testsupport::dense<T>(values);
        for (const PrintFormat f : allFormats()) {
            // Now and then no limit: texts longer than the line's first buffer.
            const double width =
                random() % 8 == 0 ? kInf : static_cast<double>(10 + random() % 191);
            Reference reference{width, {}};
            reference.contract.printFormat = f;
            // About a third of the cases ask for the whole text or nothing; the others may be
            // shortened.
            reference.contract.displayKind = (random() % 3) == 0 ? 2 : 0;
            reference.contract.elementSeparatorWidth = 1.0;
            const auto ours = services::io::impl::ioTryToWriteVectorHelper(
                array.get(), reference.width, reference.contract);
            // The elements come from the plain vector; the array is handed over only for its size
            // text.
            const auto expected = reference(values.begin(), values.end(), array.get());
            expectSameOutput(ours, expected,
                             "format " + std::to_string(f) + " length " + std::to_string(n) +
                                 " width " + std::to_string(reference.width));
        }
    }
}

TEST(DisplayElementChars, RandomVectorsOfEveryKindAreShownAsBefore) {
    svJavaSetSupport(JOI_None);
    const auto dense = [](auto... tags) { (compareRandomVectors<decltype(tags)>(false), ...); };
    dense(double(), float(), std::int8_t(), std::uint8_t(), std::int16_t(), std::uint16_t(),
          std::int32_t(), std::uint32_t(), std::int64_t(), std::uint64_t(), bool(),
          std::complex<double>(), std::complex<float>(), std::complex<std::int8_t>(),
          std::complex<std::uint8_t>(), std::complex<std::int16_t>(),
          std::complex<std::uint16_t>(), std::complex<std::int32_t>(),
          std::complex<std::uint32_t>(), std::complex<std::int64_t>(),
          std::complex<std::uint64_t>());
    const auto sparse = [](auto... tags) { (compareRandomVectors<decltype(tags)>(true), ...); };
    sparse(double(), float(), bool(), std::complex<double>(), std::complex<float>());
}

}  // namespace
