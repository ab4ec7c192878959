// The pointer line under an error position and its builtin.

#include <services/io/text/pointer_for_offset.hpp>

#include <cmath>
#include <limits>
#include <string>

#include <gtest/gtest.h>

#include <foundation/feature/IFeature.hpp>
#include <ox/matrix.hpp>
#include <stringarray/StringArray.hpp>

#include "support/errors.hpp"
#include "support/vm.hpp"

namespace {

// Builds the line that puts a pointer character under a position in a text: blanks up to the
// display column of that position, then the character. The C++ functions count positions from 0
// and the builtin from 1. pointerLine covers the first with a fixed character, while builtinLine
// wraps its arguments in arrays and goes through callBuiltin. Columns, not characters, set the
// number of blanks, so tabs, wide characters and backspaces shift the pointer.
std::u16string pointerLine(const std::u16string& text, std::size_t offset) {
    return ioGetPointerForOffset(text, offset, u'|');
}

TEST(TextPointerForOffset, BlanksUpToTheDisplayColumn) {
    // "\u4e00\u4e01" measure 3.236 columns: three blanks.
    EXPECT_EQ(pointerLine(u"x = 1 +", 0), u"|");
    EXPECT_EQ(pointerLine(u"x = 1 +", 7), u"       |");
    // A position beyond the end is cut to the text length, so 100 gives the same line as 7.
    EXPECT_EQ(pointerLine(u"x = 1 +", 100), u"       |");
    // The tab behind the first letter brings the text to column 4, so two characters give four
    // blanks.
    EXPECT_EQ(pointerLine(u"a\tb", 2), u"    |");
    EXPECT_EQ(pointerLine(u"\u4e00\u4e01x", 2), u"   |");
    // The backspace adds no column: three characters stand before the position, but only two
    // blanks come out.
    EXPECT_EQ(pointerLine(u"ab\bc", 3), u"  |");
    // This overload takes the text length, 3, before the position, 2.
    EXPECT_EQ(ioGetPointerForOffset(u"abc", 3, 2, u'\u2191'), u"  \u2191");
}

// Passes borrowed inputs and hands the output to the caller.
matrix::array_ptr callBuiltin(const oxArray* text, const oxArray* position) {
    matrix::array_ptr out[1];
    const oxArray* in[2] = {text, position};
    getPointerForOffsetBuiltin(1, out, 2, in);
    // An array element is not moved by a plain return, so the move has to be written out to pass
    // on ownership.
    return std::move(out[0]);
}

std::u16string builtinLine(const char16_t* text, double position) {
    matrix::array_ptr t(oxCreateString(text));
    matrix::array_ptr p(oxCreateDoubleScalar(position));
    matrix::array_ptr line = callBuiltin(t.get(), p.get());
    // The string is copied into the result before the array that holds it is released.
    return *Dunmarrow::String::getString(line.get())[0];
}

TEST(TextPointerForOffset, BuiltinTakesOneBasedPositions) {
    testsupport::ActiveVm vm;
    EXPECT_EQ(builtinLine(u"abc", 1), u"|");
    // For three characters position 4 is valid: it lies just behind the last one.
    EXPECT_EQ(builtinLine(u"abc", 4), u"   |");
    // With webui on, the builtin draws an arrow in place of the bar.
    foundation::feature::management::getFeature("webui")->setImpl(1, "test");
    EXPECT_EQ(builtinLine(u"abc", 2), u" \u2191");
}

TEST(TextPointerForOffset, BuiltinErrorsInTheirOrder) {
    testsupport::ActiveVm vm;
    const std::string invalidValue = "ORVANE:internal:getPointerForOffset:InvalidOffsetValue";
    matrix::array_ptr text(oxCreateString(u"abc"));
    struct Case {
        double position;
        const char* id;
    };
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // The text has three characters, so 1 to 4 are valid and 0 and 5 lie just outside. A fraction
    // and NaN get the same error. The cases borrow the identifier's characters, so invalidValue
    // has to outlive the loop.
    for (const Case& c : {Case{0, invalidValue.c_str()}, Case{5, invalidValue.c_str()},
                          Case{2.5, invalidValue.c_str()}, Case{nan, invalidValue.c_str()}}) {
        SCOPED_TRACE(c.position);
        matrix::array_ptr p(oxCreateDoubleScalar(c.position));
        EXPECT_EQ(testsupport::errorIdOf([&] { callBuiltin(text.get(), p.get()); }), c.id);
    }
    // errorIdOf gives only the identifier, so the message is read from the caught exception. Its
    // upper bound is the text length plus one, here 4.
    try {
        matrix::array_ptr p(oxCreateDoubleScalar(0));
        callBuiltin(text.get(), p.get());
        ADD_FAILURE();
    } catch (const foundation::core::except::IMsgIDException& e) {
        EXPECT_EQ(e.GetUnicodeMessageTxt(), u"The offset must be a whole number from 1 to 4.");
    }
    matrix::array_ptr complex(oxCreateNumericMatrix(1, 1, oxDOUBLE_CLASS, oxCOMPLEX));
    // The real part is a valid position, so the refusal comes from the array being complex. It
    // counts as a wrong value, while two elements count as a wrong type.
    static_cast<double*>(oxGetData(complex.get()))[0] = 1;
    EXPECT_EQ(testsupport::errorIdOf([&] { callBuiltin(text.get(), complex.get()); }),
              invalidValue);
    matrix::array_ptr pair(oxCreateNumericMatrix(1, 2, oxDOUBLE_CLASS, oxREAL));
    EXPECT_EQ(testsupport::errorIdOf([&] { callBuiltin(text.get(), pair.get()); }),
              "ORVANE:internal:getPointerForOffset:InvalidOffsetType");
    // The position is valid here, which leaves the line feed in the text as the cause.
    matrix::array_ptr newline(oxCreateString(u"ab\ncd"));
    matrix::array_ptr one(oxCreateDoubleScalar(1));
    EXPECT_EQ(testsupport::errorIdOf([&] { callBuiltin(newline.get(), one.get()); }),
              "ORVANE:internal:getPointerForOffset:TextCannotContainNewlines");
    matrix::array_ptr missing = Dunmarrow::String::createStringArray({1, 1}, {std::nullopt});
    EXPECT_EQ(testsupport::errorIdOf([&] { callBuiltin(missing.get(), one.get()); }),
              "ORVANE:string:MustBeSingleString");
    // The text is checked before the position.
    EXPECT_EQ(testsupport::errorIdOf([&] { callBuiltin(missing.get(), pair.get()); }),
              "ORVANE:string:MustBeSingleString");
    matrix::array_ptr out[2];
    // Both inputs are valid, so only the counts can raise the two errors below.
    const oxArray* in[2] = {text.get(), one.get()};
    EXPECT_EQ(testsupport::errorIdOf([&] { getPointerForOffsetBuiltin(2, out, 2, in); }),
              "ORVANE:maxlhs");
    EXPECT_EQ(testsupport::errorIdOf([&] { getPointerForOffsetBuiltin(1, out, 1, in); }),
              "ORVANE:minrhs");
}

}  // namespace
