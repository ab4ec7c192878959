/*
 * Checks the validators of font color, size and style, which accept a value silently or raise a
 * user error with an identifier. Small helpers wrap numbers, text and strings into the data array
 * the validators take, and `check` turns the outcome into an identifier that the tests compare.
 * The message text is checked once for each validator, through `raised` directly.
 */
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <services/prefs/font_validation.hpp>

#include "prefs_support.hpp"

namespace {

using foundation::orvanedata::Array;

Array doubles(std::vector<double> v) {
    return Array(Array::Data(std::move(v)));
}
Array text(std::u16string t) {
    return Array(Array::Data(std::move(t)));
}
Array strings(Array::Strings s) {
    return Array(Array::Data(std::move(s)));
}
// The element type is named at the call, as in scalar<std::int8_t>(100), because a bare 100 would
// be stored as int.
template <class T>
Array scalar(T v) {
    return Array(Array::Data(std::vector<T>{v}));
}

// The identifier of the error the validator raises for `value`; "" when it accepts it.
template <class Validator>
std::string check(Validator validate, Array value) {
    // `raised` returns empty fields when nothing is thrown, which gives the "" for acceptance; an
    // exception of a type other than IMsgIDException passes through and fails the test.
    return prefs_test::raised([&] { validate(u"", u"", value); }).id;
}

const double kNaN = std::numeric_limits<double>::quiet_NaN();
const double kInf = std::numeric_limits<double>::infinity();

TEST(FontValidation, Color) {
    const std::string bad = "ORVANE:fontSettings:InvalidFontColor";
    struct Case {
        std::vector<double> value;
        bool valid;
    };
    // Three or four elements pass. The first three must be whole and from 0 to 255, so 0.5 and
    // 1e300 fail; the fourth may be a fraction up to 1. NaN fails in either place, and -0.0 counts
    // as 0.
    const Case cases[] = {
        {{0, 0, 0}, true},       {{255, 255, 255}, true},  {{0, 0, 0, 0.5}, true},
        {{1, 2, 3, 1}, true},    {{0.5, 0, 0}, false},     {{256, 0, 0}, false},
        {{-1, 0, 0}, false},     {{0, 0}, false},          {{0, 0, 0, 0, 0}, false},
        {{0, 0, 0, 1.5}, false}, {{kNaN, 0, 0}, false},    {{kInf, 0, 0}, false},
        {{1e300, 0, 0}, false},  {{0, 0, 0, kNaN}, false}, {{-0.0, 0, 0}, true},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(check(validateFontColor, doubles(c.value)), c.valid ? "" : bad)
            << testing::PrintToString(c.value);
    }
    EXPECT_EQ(check(validateFontColor, Array(Array::Data(std::vector<std::uint8_t>{255, 0, 9}))),
              "");
    const prefs_test::Raised r = prefs_test::raised([] {
        Array v = doubles({256, 0, 0});
        validateFontColor(u"", u"", v);
    });
    EXPECT_EQ(r.text,
              "Font color must be three whole numbers from 0 to 255, optionally followed by "
              "a number from 0 to 1.");
}

TEST(FontValidation, SizeNumbers) {
    const std::string bad = "ORVANE:fontSettings:InvalidFontSize";
    EXPECT_EQ(check(validateFontSize, doubles({12})), "");
    EXPECT_EQ(check(validateFontSize, doubles({12.5})), "");
    EXPECT_EQ(check(validateFontSize, scalar<std::int8_t>(100)), "");
    EXPECT_EQ(check(validateFontSize, scalar<float>(1.0f)), "");
    EXPECT_EQ(check(validateFontSize, scalar<std::uint16_t>(100)), "");
    EXPECT_EQ(check(validateFontSize, scalar<std::int64_t>(1)), "");
    EXPECT_EQ(check(validateFontSize, doubles({0.5})), bad);
    EXPECT_EQ(check(validateFontSize, doubles({101})), bad);
    EXPECT_EQ(check(validateFontSize, doubles({kNaN})), bad);
    EXPECT_EQ(check(validateFontSize, scalar<std::uint64_t>(0)), bad);
    EXPECT_EQ(check(validateFontSize, scalar<std::int32_t>(-5)), bad);
    EXPECT_EQ(check(validateFontSize, doubles({12, 12})), bad);
    // A logical is refused although true would count as 1, inside the range.
    EXPECT_EQ(check(validateFontSize, Array(Array::Data(std::vector<bool>{true}))), bad);
    const prefs_test::Raised r = prefs_test::raised([] {
        Array v = doubles({101});
        validateFontSize(u"", u"", v);
    });
    EXPECT_EQ(r.text,
              "Font size must be a number from 1 to 100, or a text of a number and a unit: "
              "pt for 1 to 100 points, px for 1 to 133 pixels.");
}

TEST(FontValidation, SizeTexts) {
    const std::string bad = "ORVANE:fontSettings:InvalidFontSize";
    struct Case {
        std::u16string value;
        bool valid;
    };
    // The unit is matched in lower case at the end and the number is read from the start, so a
    // leading space and the "ab" in "12abpx" do no harm. A number without a unit, a unit without a
    // number and a number that overflows, as in 1e999, fail.
    const Case cases[] = {
        {u"12pt", true},  {u"133px", true}, {u"134px", false}, {u"101pt", false},
        {u"12PT", false}, {u"5", false},    {u" 12px", true},  {u"12abpx", true},
        {u"px", false},   {u"", false},     {u"0.5pt", false}, {u"1e999pt", false},
        {u"1pt", true},   {u"12em", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(fl::i18n::to_string(c.value));
        EXPECT_EQ(check(validateFontSize, text(c.value)), c.valid ? "" : bad);
        // A single string must give the same answer as the character array.
        EXPECT_EQ(check(validateFontSize, strings({c.value})), c.valid ? "" : bad);
    }
    // Two elements fail even when both are valid and equal.
    EXPECT_EQ(check(validateFontSize, strings({u"12pt", u"12pt"})), bad);
}

TEST(FontValidation, Style) {
    const std::string bad = "ORVANE:fontSettings:InvalidFontStyle";
    EXPECT_EQ(check(validateFontStyle, strings({u"bold", u"italic"})), "");
    EXPECT_EQ(check(validateFontStyle, strings({u"bold", u"plain"})), bad);
    EXPECT_EQ(check(validateFontStyle, strings({u"plain"})), "");
    EXPECT_EQ(check(validateFontStyle, strings({})), "");
    // "plain" is compared exactly: "Plain" is just another name to the validator, so it may stand
    // beside "bold".
    EXPECT_EQ(check(validateFontStyle, strings({u"Plain", u"bold"})), "");
    // A missing string causes no conflict.
    EXPECT_EQ(check(validateFontStyle, strings({std::nullopt, u"bold"})), "");
    const prefs_test::Raised r = prefs_test::raised([] {
        Array v = strings({u"plain", u"bold"});
        validateFontStyle(u"", u"", v);
    });
    EXPECT_EQ(r.text, "The font style \"plain\" cannot be combined with other styles.");
    // Elements that are no strings: the data array's own error passes through.
    Array numbers = doubles({1, 2});
    EXPECT_THROW(validateFontStyle(u"", u"", numbers),
                 foundation::orvanedata::TypeMismatchException);
}

}  // namespace
