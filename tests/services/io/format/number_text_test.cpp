/*
 * Pins down, as exact strings, how single numbers and rows of signs are shown. numberToString
 * takes a bare value; ioPutNumberInString takes an array and an index, while
 * ioPutNumberInStringWithFormat is also handed a ready format decision and an element count. A
 * sign line either fits the given width whole or comes out empty. The last test sends real,
 * complex, logical and sparse arrays through the dispatch and checks that text and cell arrays are
 * refused. The installed settings and the stop-printing flag are state that outlives a single
 * call.
 */
#include <complex>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <foundation/core/except/Exception.hpp>
#include <services/io/format/number_display.hpp>
#include <services/io/settings/CmdWinSettings.hpp>
#include <services/io/text/paging.hpp>
#include <settings/in_orvane/Settings.hpp>

#include "services/io/format/number_display_internal.hpp"
#include "support/arrays.hpp"
#include "support/vm.hpp"

namespace {

using namespace services::io;
using testsupport::dense;
using testsupport::sparse;
using cd = std::complex<double>;

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

// Cuts each UTF-16 unit down to one char, so it suits ASCII texts only; a unit above 0xFF would
// lose its high bits and could match by accident.
std::string narrow(const std::u16string& s) {
    return std::string(s.begin(), s.end());
}

// A bare value gets no leading blanks. Whole values drop their decimals (2.0 gives "2"), but a
// complex value keeps four in both parts even when both are whole.
TEST(NumberToString, ValuesAlone) {
    EXPECT_EQ(narrow(numberToString(12345.678, PrintFormatShort)), "12345.6780");
    EXPECT_EQ(narrow(numberToString(kNaN, PrintFormatShort)), "NaN");
    EXPECT_EQ(narrow(numberToString(kInf, PrintFormatShort)), "Inf");
    EXPECT_EQ(narrow(numberToString(-kInf, PrintFormatShort)), "-Inf");
    EXPECT_EQ(narrow(numberToString<std::int64_t>(2, PrintFormatShort)), "2");
    EXPECT_EQ(narrow(numberToString(2.0, PrintFormatShort)), "2");
    EXPECT_EQ(narrow(numberToString(cd(1, -2), PrintFormatShort)), "1.0000 - 2.0000i");
    EXPECT_EQ(narrow(numberToString(true, PrintFormatShort)), "1");
}

// Zero and false give an empty text here, not a blank, and NaN counts as positive. A complex value
// goes by its real part alone: -1+2i gives "-", and 0+5i gives nothing although it is not zero.
TEST(NumberToString, SignsUnderPlus) {
    EXPECT_EQ(narrow(numberToString(0.0, PrintFormatPlus)), "");
    EXPECT_EQ(narrow(numberToString(-3.0, PrintFormatPlus)), "-");
    EXPECT_EQ(narrow(numberToString(kNaN, PrintFormatPlus)), "+");
    EXPECT_EQ(narrow(numberToString(true, PrintFormatPlus)), "+");
    EXPECT_EQ(narrow(numberToString(false, PrintFormatPlus)), "");
    EXPECT_EQ(narrow(numberToString(cd(-1, 2), PrintFormatPlus)), "-");
    EXPECT_EQ(narrow(numberToString(cd(0, 5), PrintFormatPlus)), "");
}

// The settings root has to be installed before the true/false option can be switched on through
// getCmdWinSettings. With the option on, a logical must still come out as a digit in all three
// calls.
TEST(NumberToString, LogicalNeverWords) {
    auto root = settings::core::Settings::createRoot();
    settings::core::addFactoryTree(*root);
    settings::in_orvane::setSettingsRoot(ovutil::contextmgr::BlessedOvrID, root);
    testsupport::ActiveVm vm;
    getCmdWinSettings()->setUseTrueFalse(true);
    EXPECT_EQ(narrow(numberToString(true, PrintFormatShort)), "1");
    matrix::array_ptr a = dense<bool>({true});
    // The last argument decides about the padding: false keeps the field's leading blanks, true
    // drops them.
    EXPECT_EQ(narrow(impl::ioPutNumberInString(a.get(), 0, PrintFormatShort, false)), "   1");
    EXPECT_EQ(narrow(impl::ioPutNumberInString(a.get(), 0, PrintFormatShort, true)), "1");
}

// Unlike numberToString, a zero element gives one blank here, even with the padding dropped. A
// complex element differs as well: -1+0i gives "+", where numberToString goes by the sign of the
// real part.
TEST(PutNumberInString, SignsUnderPlusKeepTheBlank) {
    const struct {
        matrix::array_ptr array;
        const char* sign;
    } cases[] = {
        {dense<double>({0}), " "},         {dense<std::int8_t>({-3}), "-"},
        {dense<std::uint8_t>({200}), "+"}, {dense<double>({kNaN}), "+"},
        {dense<cd>({cd(-1, 0)}), "+"},     {dense<cd>({cd(0, 0)}), " "},
        {dense<bool>({false}), " "},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(narrow(impl::ioPutNumberInString(c.array.get(), 0, PrintFormatPlus, true)),
                  c.sign);
    }
}

// The number of elements decides the form: a lone 12345.678 switches from the short form to the
// exponent form, while the same value in an array of two keeps its fixed decimals.
TEST(PutNumberInString, LoneScaledValueTakesTheExponentFormUnscaled) {
    matrix::array_ptr one = dense<double>({12345.678});
    EXPECT_EQ(narrow(impl::ioPutNumberInString(one.get(), 0, PrintFormatShort, true)),
              "1.2346e+04");
    EXPECT_EQ(narrow(impl::ioPutNumberInString(one.get(), 0, PrintFormatShort, false)),
              "   1.2346e+04");
    EXPECT_EQ(narrow(impl::ioPutNumberInString(one.get(), 0, PrintFormatLong, true)),
              "1.234567800000000e+04");
    // Through the form with a decision and its scale divisor (10^4 here): the
    // exponent form is not divided.
    const auto* view = matrix::array_cast<matrix::typed_array<double>>(one.get());
    // The decision is made once and used twice below, so the two texts differ only through the
    // element count passed last.
    const FormatTypeAndScale decision = DetermineFormatTypeAndScale()(view, PrintFormatShort);
    EXPECT_EQ(decision.scaleExponent, 4);
    EXPECT_EQ(
        narrow(ioPutNumberInStringWithFormat(one.get(), 0, PrintFormatShort, true, decision, 1)),
        "1.2346e+04");
    // Two elements: short stays; divided by the caller's scale.
    EXPECT_EQ(
        narrow(ioPutNumberInStringWithFormat(one.get(), 0, PrintFormatShort, true, decision, 2)),
        "1.2346");
    // No scale is handed over in this call, so the element is shown at its full size although its
    // array would have a common factor.
    matrix::array_ptr two = dense<double>({12345.678, 1});
    EXPECT_EQ(narrow(impl::ioPutNumberInString(two.get(), 0, PrintFormatShort, true)),
              "12345.6780");
    // The G form keeps five significant digits and needs no exponent for this value, so even a
    // lone element stays in fixed style.
    EXPECT_EQ(narrow(impl::ioPutNumberInString(one.get(), 0, PrintFormatShortG, true)), "12346");
}

TEST(PutNumberInString, SparseElementsAndTheWholeDecision) {
    using S = testsupport::Stored<double>;
    // The index counts all the elements of the full matrix, not the stored ones: index 3 is the
    // last of the 2 by 2 elements and holds the 5, and index 0 has no stored entry and reads as
    // zero.
    matrix::array_ptr a = sparse<double>(2, 2, {S{1, 1, 5}});
    EXPECT_EQ(narrow(impl::ioPutNumberInString(a.get(), 3, PrintFormatShort, true)), "5");
    EXPECT_EQ(narrow(impl::ioPutNumberInString(a.get(), 0, PrintFormatShort, true)), "0");
    using SC = testsupport::Stored<cd>;
    // Index 2 is the third row but only the second stored entry, so using the index directly on
    // the stored values would run past them.
    matrix::array_ptr c = sparse<cd>(3, 1, {SC{0, 0, cd(1, 1)}, SC{2, 0, cd(100.5, 0)}});
    EXPECT_EQ(narrow(impl::ioPutNumberInString(c.get(), 2, PrintFormatShort, true)),
              "100.5000 + 0.0000i");
}

// Indices start at zero, so 2 is the first one out of range for two elements. The message repeats
// the index as it was passed.
TEST(PutNumberInString, IndexIsChecked) {
    matrix::array_ptr a = dense<double>({1, 2});
    try {
        impl::ioPutNumberInString(a.get(), 2, PrintFormatShort, true);
        // Reached only when nothing was thrown; without it a missing check would let the test
        // pass.
        ADD_FAILURE() << "no error";
    } catch (const foundation::core::except::IMsgIDException& e) {
        EXPECT_EQ(e.get_error_id(), "ORVANE:services:printmat:ElementIndexOutOfRange");
        EXPECT_EQ(e.GetUnicodeMessageTxt(), u"Index 2 is out of range: the array has 2 elements.");
    }
    const FormatTypeAndScale decision;
    // The overload with a ready decision must check the index as well, since it can be called
    // without going through the other one.
    EXPECT_THROW(ioPutNumberInStringWithFormat(a.get(), 5, PrintFormatShort, true, decision, 2),
                 foundation::core::except::IMsgIDException);
}

// Both zeros give a blank whatever their sign bit, and NaN gives a plus. In a format other than
// plus the result is empty, even though the width would do.
TEST(SignLine, DoubleRowWithSeparator) {
    matrix::array_ptr a = dense<double>({-2, 0, kNaN, -0.0, 3});
    EXPECT_EQ(narrow(ioPrintSignsForNumericDataInSingleLine(a.get(), 80, PrintFormatPlus, u",")),
              "-, ,+, ,+");
    EXPECT_EQ(narrow(ioPrintSignsForNumericDataInSingleLine(a.get(), 80, PrintFormatShort, u",")),
              "");
}

TEST(SignLine, WidthsAndKinds) {
    // Three signs and two separators of one character need 5 columns, so width 5 fits and width 4
    // gives an empty line, not a shortened one. With an empty separator 3 columns are enough.
    matrix::array_ptr i8 = dense<std::int8_t>({-1, 0, 5});
    EXPECT_EQ(narrow(ioPrintSignsForNumericDataInSingleLine(i8.get(), 5, PrintFormatPlus, u" ")),
              "-   +");
    EXPECT_EQ(narrow(ioPrintSignsForNumericDataInSingleLine(i8.get(), 4, PrintFormatPlus, u" ")),
              "");
    EXPECT_EQ(narrow(ioPrintSignsForNumericDataInSingleLine(i8.get(), 3, PrintFormatPlus, u"")),
              "- +");
    matrix::array_ptr one = dense<double>({4});
    EXPECT_EQ(narrow(ioPrintSignsForNumericDataInSingleLine(one.get(), 1, PrintFormatPlus, u",")),
              "+");
    EXPECT_EQ(narrow(ioPrintSignsForNumericDataInSingleLine(one.get(), 0, PrintFormatPlus, u",")),
              "");
    matrix::array_ptr empty = dense<double>({});
    EXPECT_EQ(narrow(ioPrintSignsForNumericDataInSingleLine(empty.get(), 9, PrintFormatPlus, u",")),
              "");
    // The real part alone decides, so 0+5i leaves a blank.
    matrix::array_ptr c = dense<cd>({cd(1, -2), cd(-3, 0), cd(0, 5)});
    EXPECT_EQ(narrow(ioPrintSignsForNumericDataInSingleLine(c.get(), 9, PrintFormatPlus, u",")),
              "+,-, ");
    matrix::array_ptr u = dense<std::uint16_t>({0, 7});
    EXPECT_EQ(narrow(ioPrintSignsForNumericDataInSingleLine(u.get(), 9, PrintFormatPlus, u",")),
              " ,+");
    matrix::array_ptr l = dense<bool>({true, false});
    EXPECT_EQ(narrow(ioPrintSignsForNumericDataInSingleLine(l.get(), 9, PrintFormatPlus, u",")),
              "+, ");
    using S = testsupport::Stored<double>;
    // Only the stored elements get a sign: two of the nine, in column order, so the -2 of the
    // first column comes before the 4 of the third.
    matrix::array_ptr s = sparse<double>(3, 3, {S{1, 0, -2}, S{0, 2, 4}});
    EXPECT_EQ(narrow(ioPrintSignsForNumericDataInSingleLine(s.get(), 9, PrintFormatPlus, u",")),
              "-,+");
    // An array with more than two dimensions is run through as one line: 2 * 2 * 2 = 8 signs
    // without separators, exactly the width.
    const std::size_t dims[] = {2, 2, 2};
    matrix::array_ptr page(oxCreateNumericArray(3, dims, oxINT32_CLASS, oxREAL));
    EXPECT_EQ(ioPrintSignsForNumericDataInSingleLine(page.get(), 8, PrintFormatPlus, u"").size(),
              8u);
}

// A run of n zeros that is never read (only its length is).
struct ZeroRun {
    std::uint64_t at;
    std::uint8_t operator*() const { return 0; }
    ZeroRun& operator++() {
        ++at;
        return *this;
    }
    friend bool operator==(const ZeroRun&, const ZeroRun&) = default;
    // Gives the length of a run by subtraction alone, so a run of 2^40 elements takes no memory
    // and no stepping.
    friend std::int64_t operator-(const ZeroRun& a, const ZeroRun& b) {
        return static_cast<std::int64_t>(a.at - b.at);
    }
};

TEST(SignLine, AnOverflowingLengthDoesNotFit) {
    // The wrapped length would be 2^40 - 2^24, which is below the width given here. A check on the
    // wrapped number would accept the line and start to build it.
    const std::u16string separator(std::size_t(1) << 24, u',');
    // (2^40 - 1) * 2^24 + 2^40 wraps past 2^64: the line cannot fit any width.
    EXPECT_EQ(makeSignString(std::numeric_limits<std::uint64_t>::max(), separator, ZeroRun{0},
                             ZeroRun{std::uint64_t(1) << 40}),
              u"");
    // The exact fit beside it: 3 signs and 2 separators of 4 characters make 11, the width given.
    std::vector<std::uint8_t> three(3, 1);
    EXPECT_EQ(makeSignString(11, std::u16string(4, u','), three.data(), three.data() + 3),
              u"+,,,,+,,,,+");
}

// A stop request empties the next line that has elements and is used up by
// it; an empty run leaves the request alone.
TEST(SignLine, AStopRequestEmptiesOneLineAndIsConsumed) {
    const std::vector<double> two{1.0, -1.0};
    // The flag is shared by all sign lines, so the test has to end with it cleared; left set, it
    // would empty a line of some later test.
    setStopPrintingFlag(true);
    EXPECT_EQ(makeSignString(10, u" ", two.data(), two.data()), u"");
    EXPECT_TRUE(getStopPrintingFlag());
    EXPECT_EQ(makeSignString(10, u" ", two.data(), two.data() + 2), u"");
    EXPECT_FALSE(getStopPrintingFlag());
    EXPECT_EQ(makeSignString(10, u" ", two.data(), two.data() + 2), u"+ -");
}

TEST(Dispatch, EveryKindAndRefusals) {
    DetermineFormatTypeAndScaleDispatch decide;
    std::vector<matrix::array_ptr> arrays;
    for (oxClassID id :
         {oxDOUBLE_CLASS, oxSINGLE_CLASS, oxINT8_CLASS, oxUINT8_CLASS, oxINT16_CLASS,
          oxUINT16_CLASS, oxINT32_CLASS, oxUINT32_CLASS, oxINT64_CLASS, oxUINT64_CLASS}) {
        arrays.emplace_back(oxCreateNumericMatrix(1, 1, id, oxREAL));
        arrays.emplace_back(oxCreateNumericMatrix(1, 1, id, oxCOMPLEX));
    }
    arrays.emplace_back(oxCreateNumericMatrix(1, 1, oxLOGICAL_CLASS, oxREAL));
    arrays.emplace_back(oxCreateSparseNumericMatrix(1, 1, 1, oxDOUBLE_CLASS, oxREAL));
    arrays.emplace_back(oxCreateSparseNumericMatrix(1, 1, 1, oxDOUBLE_CLASS, oxCOMPLEX));
    arrays.emplace_back(oxCreateSparseNumericMatrix(1, 1, 1, oxSINGLE_CLASS, oxREAL));
    arrays.emplace_back(oxCreateSparseNumericMatrix(1, 1, 1, oxSINGLE_CLASS, oxCOMPLEX));
    arrays.emplace_back(oxCreateSparseLogicalMatrix(1, 1, 1));
    // Ten classes, real and complex, make 20; the full logical, four sparse numeric arrays and the
    // sparse logical bring them to 26. The count guards against a kind dropping out of the loop
    // below.
    ASSERT_EQ(arrays.size(), 26u);
    ForcedTemplateInstantiation instances;
    for (const auto& a : arrays) {
        const FormatTypeAndScale r =
            visitNumericArray(a.get(), decide, PrintFormatShort, boost::optional<std::size_t>());
        // The arrays hold one zero each, so the format type depends on nothing but whether the
        // array is complex.
        EXPECT_EQ(r.formatType, oxIsComplex(a.get()) ? 2u : 0u);
        const std::vector<boost::any> five = visitNumericArray(a.get(), instances);
        ASSERT_EQ(five.size(), 5u);
        EXPECT_FALSE(five[0].empty());
        EXPECT_FALSE(five[1].empty());
        EXPECT_FALSE(five[2].empty());
        EXPECT_FALSE(five[3].empty());  // filled in by the display when the library loads
        EXPECT_FALSE(five[4].empty());
        // A complex zero's real part is formatted, not a bare "0"; integer
        // parts are integer fields.
        const bool floating =
            oxGetClassID(a.get()) == oxDOUBLE_CLASS || oxGetClassID(a.get()) == oxSINGLE_CLASS;
        EXPECT_EQ(narrow(impl::ioPutNumberInString(a.get(), 0, PrintFormatShort, true)),
                  !oxIsComplex(a.get()) ? "0" : (floating ? "0.0000 + 0.0000i" : "0 +   0i"));
    }
    // The sparse logical instances hold logical's functions.
    matrix::array_ptr sl(oxCreateSparseLogicalMatrix(1, 1, 1));
    const std::vector<boost::any> five = visitNumericArray(sl.get(), instances);
    // any_cast throws unless the stored type matches exactly, so this pins the whole signature: a
    // function taking const bool& and not some sparse wrapper type.
    EXPECT_NO_THROW(boost::any_cast<std::u16string (*)(const bool&, PrintFormat)>(five[0]));
    matrix::array_ptr text = matrix::create(std::string_view("ab"));
    matrix::array_ptr cell(oxCreateCellMatrix(1, 1));
    // Text and cell arrays are no numeric kinds, and both entry points must report that with
    // std::invalid_argument, not with the message-ID exception used for a bad index.
    for (const oxArray* refused : {text.get(), cell.get()}) {
        EXPECT_THROW(impl::ioPutNumberInString(refused, 0, PrintFormatShort, true),
                     std::invalid_argument);
        EXPECT_THROW(ioPrintSignsForNumericDataInSingleLine(refused, 9, PrintFormatPlus, u","),
                     std::invalid_argument);
    }
}

}  // namespace
