/*
 * Builds string arrays with createStringArray and checks that getString returns the same elements,
 * that isString tells them from char and other object arrays, and that copies keep their contents.
 * The last test runs isScalarText over a table of arrays, with one expected result for each flag
 * combination. Raw arrays from the ox calls go through from_orvane into an array_ptr, the same
 * holder createStringArray returns.
 */
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <stringarray/StringArray.hpp>

namespace {

using Dunmarrow::String::createStringArray;
using Dunmarrow::String::Element;
using Dunmarrow::String::getString;
using Dunmarrow::String::isScalarText;
using Dunmarrow::String::isString;
using matrix::array_ptr;
using matrix::from_orvane;

TEST(StringArray, HoldsTextsAndMissingElementsAsAnObjectOfClassString) {
    // The four elements fill 2 by 2. A missing element (nullopt) and an empty text are different
    // values and must come back as such: elements[1] has no value, while elements[2] holds a text
    // of length zero.
    array_ptr s = createStringArray({2, 2}, {u"a", std::nullopt, u"", u"\u00e9t\u00e9"});
    ASSERT_TRUE(isString(s.get()));
    EXPECT_EQ(oxGetClassID(s.get()), oxOBJECT_CLASS);
    EXPECT_NE(oxGetClassID(s.get()), oxCHAR_CLASS);
    EXPECT_STREQ(oxGetClassName(s.get()), "string");
    EXPECT_TRUE(oxIsA(s.get(), "string"));
    EXPECT_FALSE(oxIsChar(s.get()));
    EXPECT_EQ(oxGetM(s.get()), 2u);
    EXPECT_EQ(oxGetN(s.get()), 2u);

    const auto elements = getString(s.get());
    ASSERT_EQ(elements.size(), 4u);
    EXPECT_EQ(elements[0], Element(u"a"));
    EXPECT_FALSE(elements[1].has_value());
    EXPECT_EQ(elements[2], Element(u""));
    EXPECT_EQ(elements[3], Element(u"\u00e9t\u00e9"));

    // The number of texts must equal the product of the dimensions: {1, 3} needs three and gets
    // one. {0, 0} needs none, so an empty list is valid there.
    EXPECT_THROW(createStringArray({1, 3}, {u"a"}), std::invalid_argument);
    array_ptr none = createStringArray({0, 0}, {});
    EXPECT_TRUE(isString(none.get()));
    EXPECT_TRUE(getString(none.get()).empty());
}

TEST(StringArray, OtherArraysAreNotStrings) {
    array_ptr chars = from_orvane(oxCreateString("abc"));
    // An object array whose class name differs from "string" by one letter, so neither the object
    // class alone nor a matching prefix is enough for isString.
    array_ptr object = from_orvane(oxCreateObjectArray(oxOBJECT_CLASS, "strings", 0, nullptr));
    EXPECT_FALSE(isString(chars.get()));
    EXPECT_FALSE(isString(object.get()));
    EXPECT_FALSE(isString(nullptr));
    // The message is checked as well as the type, hence the try block; ADD_FAILURE covers the path
    // where nothing is thrown.
    try {
        getString(chars.get());
        ADD_FAILURE() << "a char array read as a string array";
    } catch (const std::invalid_argument& e) {
        EXPECT_EQ(std::string(e.what()), "Array is not a string array.");
    }
}

TEST(StringArray, CopiesKeepTheElements) {
    array_ptr s = createStringArray(u"hello");
    array_ptr deep = from_orvane(oxDuplicateArray(s.get()));
    array_ptr shared = matrix::detail::do_shared_copy(s.get());
    // The source is released before either copy is read, so a copy that still depended on the
    // source would fail here.
    s.reset();
    EXPECT_EQ(getString(deep.get())[0], Element(u"hello"));
    EXPECT_EQ(getString(shared.get())[0], Element(u"hello"));
    EXPECT_EQ(matrix::get_ustring(deep.get()), u"hello");

    // get_ustring needs exactly one element, and that element must be present. A missing scalar
    // and a pair of texts are both refused.
    array_ptr missing = createStringArray({1, 1}, {std::nullopt});
    EXPECT_THROW(matrix::get_ustring(missing.get()), std::invalid_argument);
    array_ptr two = createStringArray({1, 2}, {u"a", u"b"});
    EXPECT_THROW(matrix::get_ustring(two.get()), std::invalid_argument);
}

TEST(StringArray, ScalarTextWithEachFlag) {
    const std::size_t d23[] = {2, 3};
    const std::size_t d00[] = {0, 0};
    const std::size_t d10[] = {1, 0};
    const std::size_t d31[] = {3, 1};
    const std::size_t d115[] = {1, 1, 5};
    struct Case {
        const char* what;
        array_ptr array;
        // The columns follow the three calls in the loop below: no flags given, then (true,
        // false), then (false, true). A 1-by-0 char array, for instance, passes only in the last.
        bool plain, missingOk, emptyOk;  // (false,false) (true,false) (false,true)
    };
    // A char array counts as scalar text only as a single two-dimensional row, or as 0-by-0 or
    // 1-by-0 when empty text is accepted. A string array needs exactly one element: an empty text
    // passes without a flag, a missing one needs the first flag, and 0-by-0 fails even with the
    // second because it has no element.
    Case cases[] = {
        {"1-by-5 char", from_orvane(oxCreateString("hello")), true, true, true},
        {"1-by-0 char", from_orvane(oxCreateCharArray(2, d10)), false, false, true},
        {"0-by-0 char", from_orvane(oxCreateCharArray(2, d00)), false, false, true},
        {"2-by-3 char", from_orvane(oxCreateCharArray(2, d23)), false, false, false},
        {"3-by-1 char", from_orvane(oxCreateCharArray(2, d31)), false, false, false},
        {"1-by-1-by-5 char", from_orvane(oxCreateCharArray(3, d115)), false, false, false},
        {"string scalar", createStringArray(u"x"), true, true, true},
        {"empty string scalar", createStringArray(u""), true, true, true},
        {"missing string", createStringArray({1, 1}, {std::nullopt}), false, true, false},
        {"1-by-2 string", createStringArray({1, 2}, {u"a", u"b"}), false, false, false},
        {"0-by-0 string", createStringArray({0, 0}, {}), false, false, false},
        {"double", from_orvane(oxCreateDoubleScalar(1)), false, false, false},
        {"cell", from_orvane(oxCreateCellMatrix(1, 1)), false, false, false},
        {"null", nullptr, false, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(isScalarText(c.array.get()), c.plain);
        EXPECT_EQ(isScalarText(c.array.get(), true, false), c.missingOk);
        EXPECT_EQ(isScalarText(c.array.get(), false, true), c.emptyOk);
    }
}

}  // namespace
