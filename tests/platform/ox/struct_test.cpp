/*
 * Checks struct arrays twice: through the plain ox functions and through the checked row_vector
 * view. Values are moved into slots, so a setter owns what it is given, on success and on refusal
 * alike. Both setters report bad input by exceptions whose exact type and text are compared here.
 * The view adds a test for shared contents, and its handle owns the array until it is released or
 * destroyed.
 */
#include <stdexcept>
#include <string>
#include <typeinfo>
#include <vector>

#include <gtest/gtest.h>

#include <ox/matrix.hpp>

namespace {

using matrix::array_ptr;
using matrix::from_orvane;
using row_vector = matrix::typed_row_vector<matrix::structure>;

// Lists the names by field number, so a comparison also checks the order of the fields.
std::vector<std::string> fieldsOf(const oxArray* a) {
    std::vector<std::string> names;
    for (int i = 0; i < oxGetNumberOfFields(a); ++i) {
        names.emplace_back(oxGetFieldNameByNumber(a, i));
    }
    return names;
}

// Expects `f` to throw exactly E with exactly `text`.
template <class E, class F>
void expectThrowText(F&& f, const std::string& text) {
    try {
        f();
        ADD_FAILURE() << "nothing thrown, expected: " << text;
    } catch (const E& e) {
        // The catch clause also takes classes derived from E; comparing the dynamic type rules
        // those out.
        EXPECT_EQ(typeid(e), typeid(E));
        EXPECT_EQ(std::string(e.what()), text);
    }
}

TEST(OxStruct, FieldsKeepTheirOrderAndValuesTheirSlots) {
    const char* names[] = {"zeta", "alpha", "mid"};
    // Four elements with three fields each, so 12 slots, all empty at first.
    array_ptr s = from_orvane(oxCreateStructMatrix(2, 2, 3, names));
    ASSERT_TRUE(oxIsStruct(s.get()));
    EXPECT_EQ(fieldsOf(s.get()), (std::vector<std::string>{"zeta", "alpha", "mid"}));
    EXPECT_EQ(oxGetFieldNumber(s.get(), "alpha"), 1);
    EXPECT_EQ(oxGetFieldNumber(s.get(), "ALPHA"), -1);  // names compare exactly
    EXPECT_EQ(oxGetField(static_cast<const oxArray*>(s.get()), 0, "zeta"), nullptr);  // unset

    // The struct takes over the new scalar, so the test keeps no handle to it. Element 3 is the
    // last of the four.
    oxSetField(s.get(), 3, "mid", oxCreateDoubleScalar(7));
    oxSetFieldByNumber(s.get(), 1, 0, oxCreateDoubleScalar(8));
    EXPECT_EQ(oxGetScalar(oxGetField(s.get(), 3, "mid")), 7.0);
    EXPECT_EQ(oxGetScalar(oxGetFieldByNumber(s.get(), 1, 0)), 8.0);
    // A struct's slots as cells: element * fields + field.
    EXPECT_EQ(oxGetCell(s.get(), 3 * 3 + 2), oxGetField(s.get(), 3, "mid"));
    // Slot 0 * 3 + 1 = 1 is field 1, alpha, of element 0. A write through the cell interface is
    // visible through the field interface because both use the same slots.
    oxSetCell(s.get(), 0 * 3 + 1, oxCreateDoubleScalar(9));
    EXPECT_EQ(oxGetScalar(oxGetField(s.get(), 0, "alpha")), 9.0);
    // Replacing a value destroys the old one (ASan checks the leak).
    oxSetField(s.get(), 3, "mid", oxCreateString("x"));
    EXPECT_TRUE(oxIsChar(oxGetField(s.get(), 3, "mid")));
    // Null is an accepted value: it empties the slot and the struct keeps its fields.
    oxSetField(s.get(), 3, "mid", nullptr);
    EXPECT_EQ(oxGetField(s.get(), 3, "mid"), nullptr);
}

TEST(OxStruct, AddedFieldsGoLastAndKeepEveryValue) {
    // A struct may start with no fields at all, and then needs no array of names.
    array_ptr s = from_orvane(oxCreateStructMatrix(1, 2, 0, nullptr));
    EXPECT_EQ(oxGetNumberOfFields(s.get()), 0);
    EXPECT_EQ(oxAddFieldToStruct(s.get(), "a"), 0);
    oxSetFieldByNumber(s.get(), 0, 0, oxCreateDoubleScalar(1));
    oxSetFieldByNumber(s.get(), 1, 0, oxCreateDoubleScalar(2));
    // Going from one field to two changes the slot layout: the value 2 of element 1 moves from
    // slot 1 * 1 + 0 = 1 to slot 1 * 2 + 0 = 2. The reads below show that it was carried along.
    EXPECT_EQ(oxAddFieldToStruct(s.get(), "b"), 1);
    oxSetField(s.get(), 1, "b", oxCreateDoubleScalar(3));
    EXPECT_EQ(fieldsOf(s.get()), (std::vector<std::string>{"a", "b"}));
    EXPECT_EQ(oxGetScalar(oxGetField(s.get(), 0, "a")), 1.0);
    EXPECT_EQ(oxGetScalar(oxGetField(s.get(), 1, "a")), 2.0);
    EXPECT_EQ(oxGetField(s.get(), 0, "b"), nullptr);
    EXPECT_EQ(oxGetScalar(oxGetField(s.get(), 1, "b")), 3.0);

    // A refusal is the result -1 and not an exception, for a duplicate name, an empty name and an
    // array that is no struct.
    EXPECT_EQ(oxAddFieldToStruct(s.get(), "a"), -1);  // already a field
    EXPECT_EQ(oxAddFieldToStruct(s.get(), ""), -1);
    array_ptr d = from_orvane(oxCreateDoubleScalar(0));
    EXPECT_EQ(oxAddFieldToStruct(d.get(), "x"), -1);
}

TEST(OxStruct, PlainSettersRefuseWithClearErrorsAndFreeTheValue) {
    const char* names[] = {"f"};
    array_ptr s = from_orvane(oxCreateStructMatrix(1, 2, 1, names));
    array_ptr c = from_orvane(oxCreateCellMatrix(1, 2));
    array_ptr d = from_orvane(oxCreateDoubleScalar(0));
    // Each refused call gets a value made on the spot, to which nothing else holds a pointer, so
    // the setter itself has to free it before it throws.
    expectThrowText<std::invalid_argument>(
        [&] { oxSetField(d.get(), 0, "f", oxCreateDoubleScalar(1)); },
        "Array is not struct array.");
    // Index 2 is the first one past a 1-by-2 struct. An unknown field name and a field number past
    // the end give the same text as a bad element index.
    expectThrowText<std::out_of_range>(
        [&] { oxSetField(s.get(), 2, "f", oxCreateDoubleScalar(1)); },
        "Struct index is out of range.");
    expectThrowText<std::out_of_range>(
        [&] { oxSetField(s.get(), 0, "g", oxCreateDoubleScalar(1)); },
        "Struct index is out of range.");
    expectThrowText<std::out_of_range>(
        [&] { oxSetFieldByNumber(s.get(), 0, 1, oxCreateDoubleScalar(1)); },
        "Struct index is out of range.");
    expectThrowText<std::invalid_argument>([&] { oxSetCell(d.get(), 0, oxCreateDoubleScalar(1)); },
                                           "Array is not cell array.");
    expectThrowText<std::out_of_range>([&] { oxSetCell(c.get(), 2, oxCreateDoubleScalar(1)); },
                                       "Cell index is out of range.");
    // A cell may not contain itself. In this case the value is not freed, since c is still owned
    // here and is read on the next line.
    EXPECT_THROW(oxSetCell(c.get(), 0, c.get()), std::invalid_argument);
    EXPECT_EQ(oxGetCell(c.get(), 0), nullptr);
}

TEST(OxStructRowVector, ConversionRefusesAnythingButAStructRow) {
    const char* names[] = {"a"};
    const std::size_t nd[] = {1, 2, 3};
    struct Case {
        const char* what;
        oxArray* array;
        bool fits;
    };
    // The rule under test is two dimensions with exactly one row; zero columns or zero fields
    // still fit, while 0-by-0 does not. The arrays are raw pointers here, and the loop gives each
    // one to an array_ptr.
    const Case cases[] = {
        {"1-by-3 struct", oxCreateStructMatrix(1, 3, 1, names), true},
        {"1-by-0 struct", oxCreateStructMatrix(1, 0, 1, names), true},
        {"1-by-1 struct without fields", oxCreateStructMatrix(1, 1, 0, nullptr), true},
        {"2-by-1 struct", oxCreateStructMatrix(2, 1, 1, names), false},
        {"0-by-0 struct", oxCreateStructMatrix(0, 0, 1, names), false},
        {"1-by-2-by-3 struct", oxCreateStructArray(3, nd, 1, names), false},
        {"1-by-3 cell", oxCreateCellMatrix(1, 3), false},
        {"double", oxCreateDoubleScalar(1), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        array_ptr a = from_orvane(c.array);
        EXPECT_EQ(row_vector::accepts(a.get()), c.fits);
        if (c.fits) {
            // On success ownership moves into the handle and the source pointer becomes null.
            row_vector::handle h = row_vector::from(std::move(a));
            EXPECT_EQ(a, nullptr);
            EXPECT_EQ(h->size(), oxGetN(h->array()));
        } else {
            EXPECT_THROW(row_vector::cast(a.get()), std::bad_cast);
            // On refusal the source keeps its array, so std::move alone does not give it away.
            EXPECT_THROW(row_vector::from(std::move(a)), std::bad_cast);
            EXPECT_NE(a, nullptr);  // still the caller's
        }
    }
}

TEST(OxStructRowVector, CheckedSetterStoresAndRefusesWithExactTexts) {
    row_vector::handle v = row_vector::create(2, {"name", "value"});
    EXPECT_EQ(v->size(), 2u);
    EXPECT_EQ(v->numberOfFields(), 2);
    EXPECT_STREQ(v->fieldName(1), "value");
    v->set(1, 1, matrix::create(42.0));
    v->set(0, "name", matrix::create("x", 1));
    EXPECT_EQ(oxGetScalar(v->get(1, 1)), 42.0);
    EXPECT_EQ(matrix::get_ustring(v->get(0, 0)), u"x");
    EXPECT_EQ(v->get(0, 1), nullptr);
    // Field number 2 is past the end. The getter answers null, the same as for an empty slot,
    // whereas the setter throws.
    EXPECT_EQ(v->get(0, 2), nullptr);

    expectThrowText<std::out_of_range>([&] { v->set(2, 0, matrix::create(1.0)); },
                                       "Struct index is out of range.");
    expectThrowText<std::out_of_range>([&] { v->set(0, 2, matrix::create(1.0)); },
                                       "Struct index is out of range.");
    expectThrowText<std::out_of_range>([&] { v->set(0, "other", matrix::create(1.0)); },
                                       "Struct index is out of range.");

    // Contents shared with another array: refused until the other one is gone.
    array_ptr other = matrix::detail::do_shared_copy(v->array());
    EXPECT_TRUE(matrix::detail::is_shared(v->array()));
    expectThrowText<std::invalid_argument>([&] { v->set(0, 0, matrix::create(1.0)); },
                                           "Struct array is not writable.");
    // Index and field name are both bad here too, yet the text is about writing: the sharing test
    // runs before the range tests.
    expectThrowText<std::invalid_argument>([&] { v->set(9, "other", matrix::create(1.0)); },
                                           "Struct array is not writable.");  // tested first
    EXPECT_EQ(oxGetScalar(v->get(1, 1)), 42.0);
    // Dropping the second array ends the sharing, and the same set that was refused now works.
    other.reset();
    EXPECT_FALSE(matrix::detail::is_shared(v->array()));
    v->set(0, 0, matrix::create(1.0));
    EXPECT_EQ(oxGetScalar(v->get(0, 0)), 1.0);

    // A handle that does not stand for a struct (only a mislabelled pointer
    // can be one): the first refusal.
    array_ptr d = matrix::create(0.0);
    // The pointer is still owned by d; wrong is a second name for it and must not be destroyed.
    auto* wrong = reinterpret_cast<row_vector*>(d.get());
    expectThrowText<std::invalid_argument>([&] { wrong->set(0, 0, matrix::create(1.0)); },
                                           "Array is not struct array.");
    expectThrowText<std::invalid_argument>([&] { wrong->set(0, "a", matrix::create(1.0)); },
                                           "Array is not struct array.");
}

TEST(OxStructRowVector, OwningHandleDestroysTheArrayAndHandsItOver) {
    row_vector::handle v = row_vector::create(1, {"a"});
    v->set(0, 0, matrix::create(std::vector<std::string>{"p", "q"}));
    // As a builtin hands it to an output slot.
    array_ptr out = from_orvane(matrix::to_orvane(std::move(v)));
    EXPECT_EQ(v, nullptr);
    ASSERT_TRUE(oxIsStruct(out.get()));
    EXPECT_TRUE(oxIsCell(oxGetField(out.get(), 0, "a")));
    // Field names must be unique, because lookup by name has to give one number.
    EXPECT_THROW(row_vector::create(1, {"a", "a"}), std::invalid_argument);
}

}  // namespace
