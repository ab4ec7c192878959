// Text arguments of builtins: which arrays give their text, and the errors.

#include <gtest/gtest.h>

#include <ox/errors.hpp>
#include <ox/matrix.hpp>
#include <stringarray/StringArray.hpp>

#include "services/common/text_argument.hpp"
#include "support/errors.hpp"

namespace {

using services::common::getTextArgumentView;

// Makes an m by n char array and fills it in storage order, which is column by column. The copy is
// bounded by chars and not by the dimensions, so chars must hold no more than m * n units.
matrix::array_ptr charArray(std::size_t m, std::size_t n, std::u16string_view chars) {
    const std::size_t dims[] = {m, n};
    matrix::array_ptr a = matrix::from_orvane(oxCreateCharArray(2, dims));
    std::copy(chars.begin(), chars.end(), oxGetChars(a.get()));
    return a;
}

// Calls the function for its error alone; the view it returns is dropped.
std::string errorOf(const oxArray* a, bool rowOnly) {
    return testsupport::errorIdOf([&] { getTextArgumentView(a, rowOnly); });
}

const char* const kMust = "ORVANE:string:MustBeStringScalarOrCharacterVector";

TEST(TextArgument, CharRowsAndEmptiesGiveTheirText) {
    auto row = matrix::create(u"hello");
    auto rowEmpty = charArray(1, 0, u"");
    auto empty = charArray(0, 0, u"");
    for (bool rowOnly : {true, false}) {
        EXPECT_EQ(getTextArgumentView(row.get(), rowOnly), u"hello");
        EXPECT_EQ(getTextArgumentView(rowEmpty.get(), rowOnly), u"");
        EXPECT_EQ(getTextArgumentView(empty.get(), rowOnly), u"");
    }
    // A view into the array itself, not a copy.
    EXPECT_EQ(getTextArgumentView(row.get(), true).data(), oxGetChars(row.get()));
}

TEST(TextArgument, OtherCharShapesOnlyWithoutTheRowFlag) {
    // Stored by columns, "adbecf" is the matrix with rows "abc" and "def". The view gives the
    // storage order, not the text row by row.
    auto matrix23 = charArray(2, 3, u"adbecf");
    auto column = charArray(3, 1, u"xyz");
    EXPECT_EQ(getTextArgumentView(matrix23.get(), false), u"adbecf");
    EXPECT_EQ(getTextArgumentView(column.get(), false), u"xyz");
    EXPECT_EQ(errorOf(matrix23.get(), true), kMust);
    // A 3 by 1 column is a vector but not a row, so the flag refuses it too.
    EXPECT_EQ(errorOf(column.get(), true), kMust);
}

TEST(TextArgument, StringScalarsAndTheirErrors) {
    auto scalar = Dunmarrow::String::createStringArray(u"caf\u00e9");
    auto pair = Dunmarrow::String::createStringArray({1, 2}, {u"a", u"b"});
    auto none = Dunmarrow::String::createStringArray({0, 0}, {});
    // The empty optional is a missing string. The array is still 1 by 1, so its size passes and
    // the missing value gets an error of its own.
    auto missing = Dunmarrow::String::createStringArray({1, 1}, {std::nullopt});
    for (bool rowOnly : {true, false}) {
        EXPECT_EQ(getTextArgumentView(scalar.get(), rowOnly), u"caf\u00e9");
        EXPECT_EQ(errorOf(pair.get(), rowOnly), kMust);
        // An empty string array is refused, unlike the 0 by 0 char array, which gives empty text.
        EXPECT_EQ(errorOf(none.get(), rowOnly), kMust);
        EXPECT_EQ(errorOf(missing.get(), rowOnly), "ORVANE:string:MissingNotSupported");
    }
}

TEST(TextArgument, OtherClassesAndNullAreRefusedWithoutTheLegacyHook) {
    // Entries left by earlier calls would spoil the check at the end.
    matrix::detail::clear_legacy_error_log();
    auto number = matrix::create(1.0);
    auto cell = matrix::create(std::vector<std::string>{"a"});
    for (const oxArray* a : {static_cast<const oxArray*>(number.get()),
                             static_cast<const oxArray*>(cell.get()), (const oxArray*)nullptr}) {
        // Without the row flag more char shapes are accepted, so these refusals come from the
        // class or the null pointer and not from the row rule.
        EXPECT_EQ(errorOf(a, false), kMust);
    }
    EXPECT_TRUE(matrix::detail::legacy_error_log().empty());
}

}  // namespace
