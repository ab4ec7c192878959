// The numbers of an array as one run that fits the width or is not written.

#include <foundation/core/io/uostream.hpp>
#include <services/io/display/contained_numeric_data.hpp>

#include <complex>
#include <cstdint>
#include <iomanip>
#include <limits>
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "services/io/display/contained_numeric_data_detail.hpp"
#include "support/arrays.hpp"

namespace {

using matrix::array_ptr;
using services::io::PrintFormat;
using services::io::PrintFormatLong;
using services::io::PrintFormatShort;
using services::io::display::sparseTypeDispatchUsingPrintContainedNumericData;
using testsupport::dense;
using testsupport::sparse;
using cd = std::complex<double>;

constexpr double kInf = std::numeric_limits<double>::infinity();

// Collects what one call writes into a stream of its own. An empty result can mean that the run
// did not fit or that the array had no elements.
std::u16string print(const oxArray* array, double width, bool comma = true,
                     PrintFormat format = PrintFormatShort) {
    std::basic_stringbuf<char16_t> buffer;
    foundation::core::io::uostream stream(&buffer);
    sparseTypeDispatchUsingPrintContainedNumericData(stream, array, width, format, comma);
    return buffer.str();
}

TEST(DisplayContained, SeparatorsAndAllOrNothing) {
    const array_ptr a = dense<double>({1, 2.5, -3});
    // The run is 1 + 6 + 2 characters and two commas, 11 in all, the width tried exactly below.
    // Without commas the elements are set apart by four blanks.
    EXPECT_EQ(print(a.get(), 80, true), u"1,2.5000,-3");
    EXPECT_EQ(print(a.get(), 80, false), u"1    2.5000    -3");
    // Exactly the width, a width with a fraction, one less.
    EXPECT_EQ(print(a.get(), 11), u"1,2.5000,-3");
    EXPECT_EQ(print(a.get(), 11.9), u"1,2.5000,-3");
    EXPECT_EQ(print(a.get(), 10.9), u"");
    EXPECT_EQ(print(a.get(), kInf), u"1,2.5000,-3");
}

TEST(DisplayContained, WidthsWithoutMeaningWriteNothing) {
    const array_ptr empty = dense<double>({});
    EXPECT_EQ(print(empty.get(), -1), u"");
    // The single digit would fit any width of 1 or more, so only the handling of NaN can keep it
    // out: comparisons with NaN are false, and the limit check must not take that for room.
    EXPECT_EQ(print(dense<double>({1}).get(), std::numeric_limits<double>::quiet_NaN()), u"");
    EXPECT_EQ(print(dense<double>({1}).get(), -kInf), u"");
}

TEST(DisplayContained, NothingFitsLeavesTheStreamAsItWas) {
    std::basic_stringbuf<char16_t> buffer;
    foundation::core::io::uostream stream(&buffer);
    // A field width stays set until the next formatted insertion, which resets it to 0. Finding it
    // still at 6 after the first call proves that nothing was inserted, not even an empty text.
    // "1,2" needs 3 and only 2 are allowed.
    stream << std::setw(6);
    sparseTypeDispatchUsingPrintContainedNumericData(stream, dense<double>({1, 2}).get(), 2,
                                                     PrintFormatShort, true);
    EXPECT_EQ(buffer.str(), u"");
    EXPECT_EQ(stream.width(), 6);
    // An empty array inserts an empty text: the field width pads it.
    sparseTypeDispatchUsingPrintContainedNumericData(stream, dense<double>({}).get(), 2,
                                                     PrintFormatShort, true);
    // Here the empty text was inserted, so the pending width of 6 turns into six blanks.
    EXPECT_EQ(buffer.str(), u"      ");
    EXPECT_EQ(print(dense<double>({}).get(), 0), u"");
}

TEST(DisplayContained, EachElementHasItsOwnDecision) {
    const array_ptr a = dense<double>({0.5, 12345.678});
    // The small value keeps its fixed notation although its neighbour needs an exponent; there is
    // no common factor in front of the run.
    EXPECT_EQ(print(a.get(), 80), u"0.5000,1.2346e+04");
    EXPECT_EQ(print(a.get(), 80, true, PrintFormatLong),
              u"0.500000000000000,1.234567800000000e+04");
    // No other format changes.
    EXPECT_EQ(print(a.get(), 80, true, services::io::PrintFormatShortG), u"0.5,12346");
}

TEST(DisplayContained, ElementKinds) {
    EXPECT_EQ(print(dense<std::int8_t>({-1, 2}).get(), 80), u"-1,2");
    EXPECT_EQ(print(dense<float>({0.25f}).get(), 80), u"0.2500");
    EXPECT_EQ(print(dense<cd>({cd(1, -2)}).get(), 80), u"1.0000 - 2.0000i");
}

TEST(DisplayContained, SparseBelowAHundredPositions) {
    // Ten by ten is 100 positions, which is already too many, so even an unlimited width writes
    // nothing. The 9-by-11 matrix below has 99 and is written in full.
    EXPECT_EQ(print(sparse<double>(10, 10, {{0, 0, 1.0}}).get(), kInf), u"");
    const array_ptr a = sparse<double>(9, 11, {{1, 0, 5.0}, {0, 3, 6.0}, {8, 10, 7.0}});
    std::u16string expected;
    for (std::size_t i = 0; i < 99; ++i) {
        expected += i == 0 ? u"" : u",";
        // Positions count down the columns, row + 9 * column: the entry (1, 0) is position 1, (0,
        // 3) is 27 and (8, 10) is 98, the last one.
        expected += i == 1 ? u"5" : i == 27 ? u"6" : i == 98 ? u"7" : u"0";
    }
    // The run takes 99 digits and 98 commas, 197 characters, well within 1000.
    EXPECT_EQ(print(a.get(), 1000), expected);
    EXPECT_EQ(print(sparse<cd>(1, 2, {{0, 1, cd(0, 1)}}).get(), 80),
              u"0.0000 + 0.0000i,0.0000 + 1.0000i");
    EXPECT_EQ(print(sparse<double>(0, 5, {}).get(), 80), u"");
}

TEST(DisplayContained, LogicalAndTextAreRefused) {
    // Logical arrays are refused here, dense and sparse alike, although the compact display
    // accepts them.
    EXPECT_THROW(print(dense<bool>({true}).get(), 80), std::invalid_argument);
    EXPECT_THROW(print(sparse<bool>(1, 1, {}).get(), 80), std::invalid_argument);
    EXPECT_THROW(print(matrix::create(u"a").get(), 80), std::invalid_argument);
    EXPECT_THROW(print(matrix::from_orvane(oxCreateCellMatrix(1, 1)).get(), 80),
                 std::invalid_argument);
}

// The message of the array library's class error for an operation object.
template <class Operation>
std::string refusal(const oxArray* array, Operation operation) {
    // Returns the message itself, so that the callers can compare the whole wording. The fixed
    // text "no error" makes a dispatch that did not throw show up as a plain mismatch.
    try {
        services::io::display::sparseTypeDispatch(array, operation);
    } catch (const std::invalid_argument& e) {
        return e.what();
    }
    return "no error";
}

TEST(DisplayContained, DecisionAndScaleFactorThroughTheDispatch) {
    using services::io::display::ComputeFormatTypeAndScale;
    using services::io::display::ComputeScalingFactor;
    using services::io::display::sparseTypeDispatch;
    // Type 0 goes with real whole-number data, 1 with real data that has fractions and 2 with
    // complex data. The exponent comes from the largest magnitude: 1234.5 gives 3 and thus a
    // factor of 1000, 12345.5 gives 4 and 10000, and 0.5 gives 0 and 1. The int32 value 123456 has
    // exponent 5 but keeps the factor 1.
    const struct {
        const char* name;
        array_ptr array;
        std::uint32_t type;
        std::int32_t exponent;
        double factor;
    } cases[] = {
        {"double", dense<double>({1234.5, 2}), 1, 3, 1000.0},
        {"single", dense<float>({0.5f}), 1, 0, 1.0},
        {"complex", dense<cd>({cd(12345.5, 1)}), 2, 4, 10000.0},
        {"sparse", sparse<double>(2, 2, {{1, 1, 2500.5}}), 1, 3, 1000.0},
        {"int32", dense<std::int32_t>({123456}), 0, 5, 1.0},
        // Integer data with a scale exponent are not scaled, complex or not.
        {"complex int32", dense<std::complex<std::int32_t>>({{123456, 1}}), 2, 5, 1.0},
        {"logical", dense<bool>({true, false}), 0, 0, 1.0},
        {"sparse logical", sparse<bool>(1, 2, {{0, 1, true}}), 0, 0, 1.0},
    };
    for (const auto& c : cases) {
        // The work takes two dispatches: the first derives the decision from the data, and the
        // second receives that decision and turns it into a factor. The dispatch passes on
        // whatever the operation returns, a struct here and a double below.
        const services::io::FormatTypeAndScale decision =
            sparseTypeDispatch(c.array.get(), ComputeFormatTypeAndScale{PrintFormatShort});
        EXPECT_EQ(decision.formatType, c.type) << c.name;
        EXPECT_EQ(decision.scaleExponent, c.exponent) << c.name;
        EXPECT_EQ(
            sparseTypeDispatch(c.array.get(), ComputeScalingFactor{decision, PrintFormatShort}),
            c.factor)
            << c.name;
        // Only short and long are scaled.
        EXPECT_EQ(
            sparseTypeDispatch(c.array.get(), ComputeScalingFactor{decision, PrintFormatLong}),
            c.factor);
        // The same decision gives the factor 1 under this format, even where its exponent is 3 or
        // 4.
        EXPECT_EQ(
            sparseTypeDispatch(c.array.get(),
                               ComputeScalingFactor{decision, services::io::PrintFormatShortE}),
            1.0);
    }
    const array_ptr text = matrix::create(u"a");
    // The message names the operation object that was dispatched as well as the class of the
    // array, so each operation is checked for its own wording.
    EXPECT_EQ(refusal(text.get(), ComputeFormatTypeAndScale{PrintFormatShort}),
              "services::io::display::ComputeFormatTypeAndScale does not accept arrays of class "
              "char.");
    EXPECT_EQ(refusal(text.get(), ComputeScalingFactor{{}, PrintFormatShort}),
              "services::io::display::ComputeScalingFactor does not accept arrays of class char.");
}

}  // namespace
