// Size texts: dimensions, the N-D form, class objects that report or spell
// out their size, the size-and-class text, and the vector formatter.

#include <services/io/printutil/size_string.hpp>

#include <complex>
#include <limits>
#include <string>
#include <vector>

#include <boost/numeric/conversion/converter_policies.hpp>
#include <gtest/gtest.h>

#include <services/io/display/compact_text_accessor.hpp>
#include <services/io/printutil/printutil.hpp>
#include <ut/interrupt.hpp>

#include "services/io/format/number_text.hpp"
#include "services/io/printutil/size_string_detail.hpp"
#include "support/vm.hpp"
#include "tests/services/io/printutil/printutil_support.hpp"

namespace {

using namespace printutil_test;
using services::io::PrintFormatShort;

// Classes defined with this name in their list are asked for sizeAsString once a machine is
// active. Without a machine they show their own dimensions, like other objects.
constexpr char kCustom[] = "orvane.mixin.internal.CustomSizeString";

// A class "Sized" that spells out its size: its sizeAsString answers an
// object of class "SizeParts", whose cellstr gives the entry texts.
void defineSpelledSize(std::vector<std::string> entries) {
    // Calling this again replaces the earlier definitions under the same two class names, so a
    // test can go from {"2", "3"} to {"n", "3", "k"} and expect the new texts at once.
    ox::defineClass("Sized", {kCustom});
    ox::defineMethod("Sized", "sizeAsString",
                     [](const oxArray*, int, oxArray** out, int, const oxArray**) {
                         // The object is empty and serves only for its class name: the texts come
                         // from the cellstr method defined on that name below.
                         out[0] = oxCreateObjectArray(oxOBJECT_CLASS, "SizeParts", 0, nullptr);
                     });
    ox::defineMethod("SizeParts", "cellstr",
                     [entries](const oxArray*, int, oxArray** out, int, const oxArray**) {
                         // The lambda holds its own copy of the entries, because it runs after
                         // this function has returned and its parameter is gone.
                         out[0] = matrix::to_orvane(matrix::create_cell(entries));
                     });
}

// The times character is settled by the first call that needs it, so useDesktop has to come before
// any size text. This test and the desktop one expect different characters, so each needs that
// choice still open when it starts, as in a process of its own.
TEST(PrintutilSize, DimensionsOnTheTerminal) {
    useDesktop(false);
    EXPECT_EQ(ioGetTimesCharacter(), u'x');
    EXPECT_EQ(ioSizeString(numeric({2, 3}).get(), PrintFormatShort), u"2x3");
    EXPECT_EQ(ioSizeString(numeric({1, 2, 3, 4}).get(), PrintFormatShort), u"1x2x3x4");
    // Four dimensions are the most that get spelled out; from five on the text gives just their
    // count.
    EXPECT_EQ(ioSizeString(numeric({1, 2, 3, 4, 5}).get(), PrintFormatShort), u"5-D");
    EXPECT_EQ(
        ioSizeString(numeric({1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}).get(), PrintFormatShort),
        u"12-D");
    // A large dimension gets no digit grouping, and the long format leaves whole dimensions as
    // they are.
    EXPECT_EQ(ioSizeString(numeric({1000, 1}).get(), services::io::PrintFormatLongG), u"1000x1");
    // Four dimensions of twenty digits each: the longest size text there is.
    const std::size_t most = std::numeric_limits<std::size_t>::max();
    // The leading 0 keeps the element count at zero, so the array can exist without storage
    // although the product of the other three dimensions would overflow.
    const array_ptr widest = numeric({0, most, most, most});
    ASSERT_TRUE(widest);
    EXPECT_EQ(ioSizeString(widest.get(), PrintFormatShort),
              u"0x18446744073709551615x18446744073709551615x18446744073709551615");
    // Decided at the first call: a desktop that starts later changes nothing.
    useDesktop(true);
    EXPECT_EQ(ioGetTimesCharacter(), u'x');
    EXPECT_EQ(ioSizeString(numeric({2, 3}).get(), PrintFormatShort), u"2x3");
}

TEST(PrintutilSize, DimensionsOnTheDesktop) {
    useDesktop(true);
    EXPECT_EQ(ioGetTimesCharacter(), u'\u00D7');
    EXPECT_EQ(ioSizeString(numeric({2, 3}).get(), PrintFormatShort), u"2\u00D73");
    // The size-and-class text takes the same character as the plain size text.
    EXPECT_EQ(ioSizeDisplay(cells({2, 3}).get(), PrintFormatShort, true, false),
              u"(2\u00D73 cell)");
    // The choice holds in this direction too: turning the desktop off later does not bring back
    // the plain letter.
    useDesktop(false);
    EXPECT_EQ(ioGetTimesCharacter(), u'\u00D7');
}

// The third argument asks for round brackets and the fourth for no delimiters; when both are set,
// the fourth wins. With neither set the class decides: braces for a cell, square brackets for a
// numeric array.
TEST(PrintutilSize, SizeAndClassWithTheirDelimiters) {
    useDesktop(false);
    const array_ptr cell = cells({2, 3});
    EXPECT_EQ(ioSizeDisplay(cell.get(), PrintFormatShort, false, false), u"{2x3 cell}");
    EXPECT_EQ(ioSizeDisplay(cell.get(), PrintFormatShort, true, false), u"(2x3 cell)");
    EXPECT_EQ(ioSizeDisplay(cell.get(), PrintFormatShort, false, true), u"2x3 cell");
    EXPECT_EQ(ioSizeDisplay(cell.get(), PrintFormatShort, true, true), u"2x3 cell");
    EXPECT_EQ(ioSizeDisplay(numeric({1, 10}).get(), PrintFormatShort, false, false),
              u"[1x10 double]");
    EXPECT_EQ(ioSizeDisplay(numeric({2, 2}, oxINT8_CLASS).get(), PrintFormatShort, false, false),
              u"[2x2 int8]");
}

TEST(PrintutilSize, ObjectsWithoutAMachineShowTheirOwnDimensions) {
    useDesktop(false);
    installSizeFunction();
    // The size function and the spelled-out size are both set up before a machine exists, so the
    // first two results show that they are passed over, not that they are absent.
    reportSize({7, 8});
    defineSpelledSize({"2", "3"});
    EXPECT_EQ(ioSizeDisplay(object("Foo", {2, 2}).get(), PrintFormatShort, false, false),
              u"[2x2 object]");
    EXPECT_EQ(ioSizeString(object("Sized", {1, 4}).get(), PrintFormatShort), u"1x4");
    // With a machine active the same kind of object changes in both parts of its text: 2x2 becomes
    // the reported 7x8, and the general word "object" becomes the class name.
    testsupport::ActiveVm vm;
    EXPECT_EQ(ioSizeDisplay(object("Foo", {2, 2}).get(), PrintFormatShort, false, false),
              u"[7x8 Foo]");
}

TEST(PrintutilSize, ObjectsThatReportTheirSize) {
    useDesktop(false);
    installSizeFunction();
    testsupport::ActiveVm vm;
    const array_ptr obj = object("Foo");
    // Fractions are cut towards zero, not rounded: 2.7 gives 2, and -2.7 below gives -2 rather
    // than -3. A negative size is printed, not refused.
    reportSize({2.7, 3});
    EXPECT_EQ(ioSizeString(obj.get(), PrintFormatShort), u"2x3");
    reportSize({-2.7, 3});
    EXPECT_EQ(ioSizeString(obj.get(), PrintFormatShort), u"-2x3");
    // The limit of four applies to the reported vector's length, not to the dimensions of the
    // object itself.
    reportSize({1, 2, 3, 4, 5});
    EXPECT_EQ(ioSizeString(obj.get(), PrintFormatShort), u"5-D");
    reportSize({1, 2, 3, 4});
    EXPECT_EQ(ioSizeString(obj.get(), PrintFormatShort), u"1x2x3x4");
    reportSize({1e19, 1});
    EXPECT_THROW(ioSizeString(obj.get(), PrintFormatShort), boost::numeric::positive_overflow);
    // This is 2^63, one more than the largest signed 64-bit integer, so it tests the upper bound
    // exactly where 1e19 lies well beyond it.
    reportSize({9223372036854775808.0, 1});
    EXPECT_THROW(ioSizeString(obj.get(), PrintFormatShort), boost::numeric::positive_overflow);
    // The lower bound itself is refused as well, although -2^63 would fit a signed 64-bit integer.
    reportSize({-9223372036854775808.0, 1});
    EXPECT_THROW(ioSizeString(obj.get(), PrintFormatShort), boost::numeric::negative_overflow);
    // Infinity does not go through the integer conversion, so there is no overflow error: it is
    // printed as number text in the requested format and joined to the other dimension as usual.
    reportSize({std::numeric_limits<double>::infinity(), 2});
    EXPECT_EQ(
        ioSizeString(obj.get(), PrintFormatShort),
        services::io::numberToString(std::numeric_limits<double>::infinity(), PrintFormatShort) +
            u"x2");
    // With no reported size left, the text comes from the object's own dimensions, even though the
    // size function is still installed.
    reported() = nullptr;
    EXPECT_EQ(ioSizeString(object("Foo", {3, 1}).get(), PrintFormatShort), u"3x1");
}

TEST(PrintutilSize, ObjectsThatSpellOutTheirSize) {
    useDesktop(false);
    testsupport::ActiveVm vm;
    defineSpelledSize({"2", "3"});
    EXPECT_EQ(ioSizeString(object("Sized").get(), PrintFormatShort), u"2x3");
    // Entry texts are taken as they come.
    defineSpelledSize({"n", "3", "k"});
    EXPECT_EQ(ioSizeString(object("Sized").get(), PrintFormatShort), u"nx3xk");
    // The number of entries decides on the short form; their contents play no part in it.
    defineSpelledSize({"1", "2", "3", "4", "5"});
    EXPECT_EQ(ioSizeString(object("Sized").get(), PrintFormatShort), u"5-D");
    // An empty list of entries counts as no answer, so the object's own 2x5 is shown instead of an
    // empty text.
    defineSpelledSize({});
    EXPECT_EQ(ioSizeString(object("Sized", {2, 5}).get(), PrintFormatShort), u"2x5");
}

// No method, no output, or a factory that makes no cursor: the object's own
// dimensions.
TEST(PrintutilSize, SpelledSizeWithoutAResultFallsBackToTheDimensions) {
    useDesktop(false);
    testsupport::ActiveVm vm;
    ox::defineClass("NoMethod", {kCustom});
    EXPECT_EQ(ioSizeString(object("NoMethod", {1, 3}).get(), PrintFormatShort), u"1x3");

    ox::defineClass("NoOutput", {kCustom});
    // The method runs but leaves out[0] unset, which has to be taken as no result rather than used
    // as an object.
    ox::defineMethod("NoOutput", "sizeAsString",
                     [](const oxArray*, int, oxArray**, int, const oxArray**) {});
    EXPECT_EQ(ioSizeString(object("NoOutput", {4, 1}).get(), PrintFormatShort), u"4x1");

    ox::defineClass("NullCursor", {kCustom});
    ox::defineMethod("NullCursor", "sizeAsString",
                     [](const oxArray*, int, oxArray** out, int, const oxArray**) {
                         out[0] = oxCreateObjectArray(oxOBJECT_CLASS, "NoCursor", 0, nullptr);
                     });
    // The factory is registered under the class of the object that sizeAsString returns, not under
    // the class being measured. It answers an empty pointer, so there is nothing to read entries
    // from.
    ioRegisterCompactTextAccessorFactory(
        "NoCursor", [](const oxArray*, const services::io::ContainerDisplayContract&) {
            return std::unique_ptr<io::CompactTextAccessible>();
        });
    EXPECT_EQ(ioSizeString(object("NullCursor", {2, 2}).get(), PrintFormatShort), u"2x2");
}

// The contract handed to the accessor of a spelled-out size.
TEST(PrintutilSize, SpelledSizeGetsTheStandardContract) {
    useDesktop(false);
    testsupport::ActiveVm vm;
    // Being static, this can be written by the factory lambda below without a capture.
    static services::io::ContainerDisplayContract seen;
    ox::defineClass("Sized", {kCustom});
    ox::defineMethod("Sized", "sizeAsString",
                     [](const oxArray*, int, oxArray** out, int, const oxArray**) {
                         out[0] = oxCreateObjectArray(oxOBJECT_CLASS, "Parts", 0, nullptr);
                     });
    // The factory records the contract and makes no accessor. The size then falls back to the
    // dimensions, which is why the returned text is not looked at.
    ioRegisterCompactTextAccessorFactory(
        "Parts", [](const oxArray*, const services::io::ContainerDisplayContract& c) {
            seen = c;
            return std::unique_ptr<io::CompactTextAccessible>();
        });
    // The unusual format shows that the caller's choice is passed on, while the spacing,
    // delimiters and separator checked below are fixed values.
    ioSizeString(object("Sized").get(), services::io::PrintFormatLongG);
    EXPECT_EQ(seen.printFormat, services::io::PrintFormatLongG);
    EXPECT_EQ(seen.formatSpacing, services::io::FormatSpacingLoose);
    EXPECT_EQ(seen.displayKind, 0u);
    EXPECT_TRUE(seen.extraFlag5);
    EXPECT_FALSE(seen.extraFlag1 || seen.extraFlag2 || seen.extraFlag3 || seen.extraFlag4);
    EXPECT_FALSE(seen.usesDesktop);
    EXPECT_EQ(seen.openDelimiter, u"[");
    EXPECT_EQ(seen.closeDelimiter, u"]");
    EXPECT_EQ(seen.elementSeparator, u" ");
    EXPECT_EQ(seen.openDelimiterLength, 1u);
    EXPECT_EQ(seen.closeDelimiterLength, 1u);
    EXPECT_EQ(seen.elementSeparatorWidth, 1.0);
    EXPECT_EQ(seen.interruptState, utGetInterruptState());
    // Clears the static copy, so that nothing taken from this call stays in it after the test.
    seen = {};
}

TEST(PrintutilSize, VectorFormatterAndItsRefusals) {
    useDesktop(false);
    using services::io::impl::FormatDims;
    using services::io::impl::formatDims;
    // No elements give an empty text, with no stray separator. This is also the one place where an
    // empty vector is accepted rather than replaced by other dimensions.
    EXPECT_EQ(formatDims(numeric({1, 0}).get(), FormatDims()), u"");
    EXPECT_EQ(formatDims(row({2, 3, 4}).get(), FormatDims(u", ")), u"2, 3, 4");
    // The second element has a zero imaginary part but is still expected in the form for complex
    // numbers: the array's type decides, not the single value.
    const array_ptr c = testsupport::dense<std::complex<double>>({{3, 4}, {5, 0}});
    EXPECT_EQ(formatDims(c.get(), FormatDims()),
              services::io::numberToString(std::complex<double>(3, 4), PrintFormatShort) + u"x" +
                  services::io::numberToString(std::complex<double>(5, 0), PrintFormatShort));
    // The refusals cover a sparse array, integer classes and a cell. The complex int8 case fails
    // for its class, since complex doubles are accepted above.
    EXPECT_THROW(formatDims(sparseOnes<double>(2, 2, 1).get(), FormatDims()),
                 std::invalid_argument);
    EXPECT_THROW(formatDims(numeric({1, 2}, oxINT8_CLASS).get(), FormatDims()),
                 std::invalid_argument);
    EXPECT_THROW(formatDims(numeric({1, 2}, oxINT8_CLASS, oxCOMPLEX).get(), FormatDims()),
                 std::invalid_argument);
    EXPECT_THROW(formatDims(cells({1, 2}).get(), FormatDims()), std::invalid_argument);
    EXPECT_EQ(services::io::impl::makeNDimensionalSizeText(5), u"5-D");
}

}  // namespace
