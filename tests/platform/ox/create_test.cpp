/*
 * Creates arrays of each supported kind and reads them back through the getters, checking class,
 * shape, element count and raw storage. The tests share no state beyond a small helper and a
 * constant table, so they can run in any order. Several walk a table of inputs and expected
 * results, which is the place to add a new case. Failure is reported in two ways: the oxCreate
 * functions return null, while the matrix helpers throw. New arrays go straight into array_ptr,
 * which destroys them even when an ASSERT leaves the test early.
 */
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <ox/matrix.hpp>

namespace {

using matrix::array_ptr;
using matrix::from_orvane;

// The braces hold two pointers, which cannot become size_t values, so the vector takes them as the
// start and end of a range. The sizes are copied and stay valid after the array is destroyed.
std::vector<std::size_t> dimsOf(const oxArray* a) {
    return {oxGetDimensions(a), oxGetDimensions(a) + oxGetNumberOfDimensions(a)};
}

// elementBytes is the size of one real element; a complex element takes twice that.
struct NumericCase {
    oxClassID id;
    const char* name;
    std::size_t elementBytes;
};

const NumericCase kNumeric[] = {
    {oxDOUBLE_CLASS, "double", 8}, {oxSINGLE_CLASS, "single", 4}, {oxINT8_CLASS, "int8", 1},
    {oxUINT8_CLASS, "uint8", 1},   {oxINT16_CLASS, "int16", 2},   {oxUINT16_CLASS, "uint16", 2},
    {oxINT32_CLASS, "int32", 4},   {oxUINT32_CLASS, "uint32", 4}, {oxINT64_CLASS, "int64", 8},
    {oxUINT64_CLASS, "uint64", 8},
};

TEST(OxCreate, EveryNumericClassRealAndComplexZeroFilled) {
    for (const NumericCase& c : kNumeric) {
        for (oxComplexity cx : {oxREAL, oxCOMPLEX}) {
            // The trace names the class and complexity in a failure message, since all twenty
            // combinations run through the same lines.
            SCOPED_TRACE(std::string(c.name) + (cx == oxCOMPLEX ? " complex" : " real"));
            array_ptr a = from_orvane(oxCreateNumericMatrix(2, 3, c.id, cx));
            ASSERT_NE(a, nullptr);
            EXPECT_EQ(oxGetClassID(a.get()), c.id);
            EXPECT_STREQ(oxGetClassName(a.get()), c.name);
            EXPECT_TRUE(oxIsNumeric(a.get()));
            EXPECT_EQ(oxIsComplex(a.get()), cx == oxCOMPLEX);
            EXPECT_FALSE(oxIsSparse(a.get()));
            EXPECT_EQ(dimsOf(a.get()), (std::vector<std::size_t>{2, 3}));
            EXPECT_EQ(oxGetNumberOfElements(a.get()), 6u);
            // For complex int16 this is 6 * 2 * 2 = 24 bytes, so the zero check below covers the
            // imaginary parts as well.
            const std::size_t bytes = 6 * c.elementBytes * (cx == oxCOMPLEX ? 2 : 1);
            const auto* data = static_cast<const unsigned char*>(oxGetData(a.get()));
            ASSERT_NE(data, nullptr);
            EXPECT_EQ(std::vector<unsigned char>(data, data + bytes),
                      std::vector<unsigned char>(bytes, 0));
        }
    }
}

TEST(OxCreate, ScalarsAndTheirValues) {
    array_ptr d = from_orvane(oxCreateDoubleScalar(-2.5));
    EXPECT_TRUE(oxIsScalar(d.get()));
    EXPECT_EQ(oxGetDoubles(d.get())[0], -2.5);
    EXPECT_EQ(oxGetScalar(d.get()), -2.5);
    EXPECT_EQ(oxGetScalarInt(d.get()), -2);  // truncated toward zero

    array_ptr t = from_orvane(oxCreateLogicalScalar(true));
    EXPECT_TRUE(oxIsLogical(t.get()));
    // Logical is a class apart from the numeric ones, even though its scalar reads as 1.0.
    EXPECT_FALSE(oxIsNumeric(t.get()));
    EXPECT_STREQ(oxGetClassName(t.get()), "logical");
    EXPECT_TRUE(oxGetLogicals(t.get())[0]);
    EXPECT_EQ(oxGetScalar(t.get()), 1.0);
    EXPECT_EQ(oxGetDoubles(t.get()), nullptr);  // typed getter of another kind
}

TEST(OxCreate, ScalarIntConversionEdges) {
    struct Case {
        double value;
        int expected;
    };
    // Converting an out-of-range double straight to int is undefined in C++, so such values must
    // be clamped first: 1e300 gives INT_MAX and -1e300 gives INT_MIN. NaN has no nearest end and
    // gives 0. Values in range lose their fraction, so -0.5 becomes 0.
    const Case cases[] = {
        {12.9, 12},        {-0.5, 0},           {std::nan(""), 0},    {1e300, INT_MAX},
        {-1e300, INT_MIN}, {INFINITY, INT_MAX}, {-INFINITY, INT_MIN}, {2147483647.0, INT_MAX},
    };
    for (const Case& c : cases) {
        array_ptr a = from_orvane(oxCreateDoubleScalar(c.value));
        EXPECT_EQ(oxGetScalarInt(a.get()), c.expected) << c.value;
    }
    // The 64-bit classes need clamping of their own. Keeping just the low 32 bits would turn the
    // largest uint64 into -1 and the smallest int64 into 0.
    array_ptr big = from_orvane(oxCreateNumericMatrix(1, 1, oxUINT64_CLASS, oxREAL));
    static_cast<std::uint64_t*>(oxGetData(big.get()))[0] =
        std::numeric_limits<std::uint64_t>::max();
    EXPECT_EQ(oxGetScalarInt(big.get()), INT_MAX);
    array_ptr neg = from_orvane(oxCreateNumericMatrix(1, 1, oxINT64_CLASS, oxREAL));
    static_cast<std::int64_t*>(oxGetData(neg.get()))[0] = std::numeric_limits<std::int64_t>::min();
    EXPECT_EQ(oxGetScalarInt(neg.get()), INT_MIN);
    // Empty and non-numeric arrays read as 0.
    array_ptr empty = from_orvane(oxCreateNumericMatrix(0, 3, oxDOUBLE_CLASS, oxREAL));
    EXPECT_EQ(oxGetScalar(empty.get()), 0.0);
    array_ptr cell = from_orvane(oxCreateCellMatrix(1, 1));
    EXPECT_EQ(oxGetScalarInt(cell.get()), 0);
    // A char array reads as the code of its first character, and 'A' is 65.
    array_ptr chars = from_orvane(oxCreateString("A"));
    EXPECT_EQ(oxGetScalar(chars.get()), 65.0);
}

TEST(OxCreate, DimensionsArePaddedAndTrailingOnesDropped) {
    struct Case {
        std::vector<std::size_t> given;
        std::vector<std::size_t> kept;
        std::size_t m, n, count;
    };
    // n is the product of every dimension after the first, so {2, 3, 4} gives m = 2 and n = 3 * 4
    // = 12. Only ones at the end are dropped, and never below two dimensions: {2, 1, 4, 1} keeps
    // its inner 1. No dimensions at all means a 1-by-1 array, not an empty one.
    const Case cases[] = {
        {{}, {1, 1}, 1, 1, 1},
        {{4}, {4, 1}, 4, 1, 4},
        {{2, 3, 1, 1}, {2, 3}, 2, 3, 6},
        {{2, 3, 4}, {2, 3, 4}, 2, 12, 24},
        {{2, 1, 4, 1}, {2, 1, 4}, 2, 4, 8},
        {{0, 5}, {0, 5}, 0, 5, 0},
    };
    for (const Case& c : cases) {
        array_ptr a = from_orvane(
            oxCreateNumericArray(c.given.size(), c.given.data(), oxINT16_CLASS, oxREAL));
        ASSERT_NE(a, nullptr);
        EXPECT_EQ(dimsOf(a.get()), c.kept);
        EXPECT_EQ(oxGetM(a.get()), c.m);
        EXPECT_EQ(oxGetN(a.get()), c.n);
        EXPECT_EQ(oxGetNumberOfElements(a.get()), c.count);
        // A single zero dimension makes the array empty, whatever the others are.
        EXPECT_EQ(oxIsEmpty(a.get()), c.count == 0);
    }
}

TEST(OxCreate, RefusedArgumentsGiveNull) {
    // Multiplied as size_t, these wrap round to a large but wrong count. The overflow has to be
    // noticed before any memory is asked for.
    const std::size_t huge[] = {std::numeric_limits<std::size_t>::max(), 2};
    EXPECT_EQ(oxCreateNumericArray(2, huge, oxDOUBLE_CLASS, oxREAL), nullptr);
    EXPECT_EQ(oxCreateNumericMatrix(1, 1, oxCHAR_CLASS, oxREAL), nullptr);
    // Logical arrays have no complex form.
    EXPECT_EQ(oxCreateNumericMatrix(1, 1, oxLOGICAL_CLASS, oxCOMPLEX), nullptr);
    EXPECT_EQ(oxCreateNumericMatrix(1, 1, static_cast<oxClassID>(5), oxREAL), nullptr);
    EXPECT_EQ(oxCreateString(static_cast<const char*>(nullptr)), nullptr);
    EXPECT_EQ(oxCreateFunctionHandle(""), nullptr);
    EXPECT_EQ(oxCreateObjectArray(oxOBJECT_CLASS, "string", 0, nullptr), nullptr);
    EXPECT_EQ(oxCreateObjectArray(oxDOUBLE_CLASS, "thing", 0, nullptr), nullptr);
    // Field names must be distinct and not empty, or a field could not be found by its name.
    const char* dup[] = {"a", "a"};
    EXPECT_EQ(oxCreateStructMatrix(1, 1, 2, dup), nullptr);
    const char* empty[] = {""};
    EXPECT_EQ(oxCreateStructMatrix(1, 1, 1, empty), nullptr);
    // The throwing creator tells the reasons apart: a class that is not numeric is an invalid
    // argument, while a size that overflows is reported as an allocation failure.
    EXPECT_THROW(matrix::detail::do_create_numeric({1, 1}, oxCELL_CLASS, oxREAL),
                 std::invalid_argument);
    EXPECT_THROW(matrix::detail::do_create_numeric({SIZE_MAX, SIZE_MAX}, oxDOUBLE_CLASS, oxREAL),
                 std::bad_alloc);
}

TEST(OxCreate, ComplexDataIsInterleaved) {
    array_ptr a = from_orvane(oxCreateNumericMatrix(1, 3, oxDOUBLE_CLASS, oxCOMPLEX));
    // oxGetDoubles gives null for complex data, as checked below, so the pairs are written through
    // the untyped pointer. Three elements take six doubles.
    auto* d = static_cast<double*>(oxGetData(a.get()));
    for (int i = 0; i < 6; ++i) {
        d[i] = i + 1;  // (1,2) (3,4) (5,6)
    }
    const auto* view = matrix::array_cast<matrix::typed_array<std::complex<double>>>(a.get());
    std::vector<std::complex<double>> values(view->begin(), view->end());
    EXPECT_EQ(values, (std::vector<std::complex<double>>{{1, 2}, {3, 4}, {5, 6}}));
    EXPECT_EQ(oxGetScalar(a.get()), 1.0);  // real part
    EXPECT_EQ(oxGetDoubles(a.get()), nullptr);

    array_ptr s = from_orvane(oxCreateNumericMatrix(2, 1, oxINT16_CLASS, oxCOMPLEX));
    auto* p = static_cast<std::int16_t*>(oxGetData(s.get()));
    p[0] = -7;
    p[1] = 9;
    EXPECT_EQ(oxGetScalarInt(s.get()), -7);
    const auto* sv = matrix::array_cast<matrix::typed_array<std::complex<std::int16_t>>>(s.get());
    // The view pairs p[0] and p[1] into its first element, so the 9 written at index 1 comes back
    // as an imaginary part.
    EXPECT_EQ(sv->begin()[0].imag(), 9);
}

TEST(OxCreate, CharArraysAreUtf16) {
    array_ptr a = from_orvane(oxCreateString("h\xC3\xA9llo \xF0\x9F\x98\x80"));  // héllo + U+1F600
    ASSERT_NE(a, nullptr);
    EXPECT_TRUE(oxIsChar(a.get()));
    // Eight counts UTF-16 units, not characters or bytes. The first six characters take one unit
    // each, and U+1F600 takes a surrogate pair: 6 + 2 = 8. The UTF-8 input was 11 bytes long.
    EXPECT_EQ(dimsOf(a.get()), (std::vector<std::size_t>{1, 8}));
    EXPECT_EQ(matrix::get_ustring(a.get()), u"h\u00e9llo \U0001F600");

    array_ptr w = from_orvane(oxCreateString(u"ab"));
    // The length is given outright, so the check does not depend on a terminator after the
    // characters.
    EXPECT_EQ(std::u16string(oxGetChars(w.get()), 2), u"ab");

    array_ptr e = from_orvane(oxCreateString(""));
    // Empty text is still a row: 1-by-0, not 0-by-0.
    EXPECT_EQ(dimsOf(e.get()), (std::vector<std::size_t>{1, 0}));
    EXPECT_EQ(matrix::get_ustring(e.get()), u"");

    array_ptr bad = from_orvane(oxCreateString("a\xFF"));  // ill-formed UTF-8
    // The bad byte is replaced by one U+FFFD and the text is kept, rather than the whole string
    // being refused.
    EXPECT_EQ(matrix::get_ustring(bad.get()), u"a\uFFFD");

    const std::size_t dims[] = {2, 3};
    array_ptr block = from_orvane(oxCreateCharArray(2, dims));
    EXPECT_EQ(oxGetNumberOfElements(block.get()), 6u);
    EXPECT_EQ(matrix::get_ustring(block.get()), std::u16string(6, u'\0'));

    // The C++ creators: length-taking, embedded NUL kept.
    EXPECT_EQ(matrix::get_ustring(matrix::create("a\0b", 3).get()), std::u16string(u"a\0b", 3));
    // The length wins over the terminator, so only two of the three characters are taken.
    EXPECT_EQ(matrix::get_ustring(matrix::create(u"xyz", 2).get()), u"xy");
    EXPECT_THROW(matrix::get_ustring(matrix::create(1.0).get()), std::invalid_argument);
}

TEST(OxCreate, ListOfTextsIsACellColumnOfCharRows) {
    array_ptr c = matrix::create(std::vector<std::string>{"one", "", "three"});
    ASSERT_TRUE(oxIsCell(c.get()));
    EXPECT_EQ(dimsOf(c.get()), (std::vector<std::size_t>{3, 1}));
    const std::u16string expected[] = {u"one", u"", u"three"};
    for (std::size_t i = 0; i < 3; ++i) {
        const oxArray* e = oxGetCell(static_cast<const oxArray*>(c.get()), i);
        ASSERT_TRUE(oxIsChar(e));
        // Even the empty text in the middle has one row, so each element has the same form.
        EXPECT_EQ(oxGetM(e), 1u);
        EXPECT_EQ(matrix::get_ustring(e), expected[i]);
    }
    array_ptr none = matrix::create_cell({});
    // An empty list keeps the column shape, with no rows and one column.
    EXPECT_EQ(dimsOf(none.get()), (std::vector<std::size_t>{0, 1}));
}

TEST(OxCreate, SparseStorageIsCompressedColumns) {
    // 3-by-2: a = 4 at (2, 0), b = 5 at (0, 1).
    array_ptr s = from_orvane(oxCreateSparse(3, 2, 0, oxREAL));
    ASSERT_NE(s, nullptr);
    EXPECT_TRUE(oxIsSparse(s.get()));
    EXPECT_EQ(oxGetClassID(s.get()), oxDOUBLE_CLASS);
    EXPECT_EQ(oxGetNzmax(s.get()), 1u);  // at least room for one
    EXPECT_EQ(oxGetNumNonZeroEl(s.get()), 0u);
    EXPECT_EQ(oxGetScalar(s.get()), 0.0);

    array_ptr t = from_orvane(oxCreateSparse(3, 2, 4, oxREAL));
    std::size_t* ir = oxGetIr(t.get());
    std::size_t* jc = oxGetJc(t.get());
    double* pr = oxGetDoubles(t.get());
    // jc has one more entry than there are columns, three here, and starts as all zeros, meaning
    // that each column is empty.
    EXPECT_EQ(std::vector<std::size_t>(jc, jc + 3), (std::vector<std::size_t>{0, 0, 0}));
    // Entries are stored column by column, with ir giving the row and pr the value. Setting jc to
    // {0, 1, 2} then assigns index 0 to column 0 and index 1 to column 1. Until jc is set, the
    // entries do not count as stored.
    ir[0] = 2;
    pr[0] = 4;
    ir[1] = 0;
    pr[1] = 5;
    jc[1] = 1;
    jc[2] = 2;
    EXPECT_EQ(oxGetNumNonZeroEl(t.get()), 2u);
    EXPECT_EQ(oxGetScalar(t.get()), 0.0);  // (0, 0) is not stored
    EXPECT_EQ(matrix::detail::find_sparse_k(t.get(), 0, 0), 0u);
    EXPECT_EQ(matrix::detail::find_sparse_k(t.get(), 0, 1), 1u);
    // A position that is not stored gives the number of stored entries, 2 here, which is one past
    // the last valid index. Callers must compare with that count before using the result. A column
    // out of range gives the same answer.
    EXPECT_EQ(matrix::detail::find_sparse_k(t.get(), 1, 1), 2u);
    EXPECT_EQ(matrix::detail::find_sparse_k(t.get(), 0, 2), 2u);  // column N
    // Moving the first entry from row 2 to row 0 makes (0, 0) a stored position, so the scalar
    // becomes 4 with no other change.
    ir[0] = 0;
    EXPECT_EQ(oxGetScalar(t.get()), 4.0);

    array_ptr c = from_orvane(oxCreateSparse(2, 2, 3, oxCOMPLEX));
    EXPECT_TRUE(oxIsComplex(c.get()));
    EXPECT_NE(oxGetData(c.get()), nullptr);
    array_ptr l = from_orvane(oxCreateSparseLogicalMatrix(0, 4, 2));
    EXPECT_TRUE(oxIsLogical(l.get()) && oxIsSparse(l.get()) && oxIsEmpty(l.get()));
    // The length of jc depends on the columns alone: four columns need five entries even when
    // there are no rows.
    EXPECT_EQ(std::vector<std::size_t>(oxGetJc(l.get()), oxGetJc(l.get()) + 5),
              std::vector<std::size_t>(5, 0));
    array_ptr full = from_orvane(oxCreateDoubleScalar(1));
    // A full array has no row indices, so the getter gives null, while the search treats the same
    // array as an error.
    EXPECT_EQ(oxGetIr(full.get()), nullptr);
    EXPECT_THROW(matrix::detail::find_sparse_k(full.get(), 0, 0), std::invalid_argument);
}

TEST(OxCreate, HandlesObjectsAndClassNames) {
    array_ptr f = from_orvane(oxCreateFunctionHandle("sin"));
    EXPECT_EQ(oxGetClassID(f.get()), oxFUNCTION_CLASS);
    EXPECT_STREQ(oxGetClassName(f.get()), "function_handle");
    EXPECT_STREQ(oxGetFunctionHandleName(f.get()), "sin");
    EXPECT_TRUE(oxIsScalar(f.get()));

    const std::size_t dims[] = {1, 2};
    array_ptr o = from_orvane(oxCreateObjectArray(oxOBJECT_CLASS, "pkg.Thing", 2, dims));
    EXPECT_EQ(oxGetClassID(o.get()), oxOBJECT_CLASS);
    EXPECT_STREQ(oxGetClassName(o.get()), "pkg.Thing");
    EXPECT_TRUE(oxIsA(o.get(), "pkg.Thing"));
    // The whole name is compared, so the package part alone does not match.
    EXPECT_FALSE(oxIsA(o.get(), "pkg"));
    // Objects have no plain element buffer to point to.
    EXPECT_EQ(oxGetData(o.get()), nullptr);
    array_ptr q = from_orvane(oxCreateObjectArray(oxOPAQUE_CLASS, "java.lang.Object", 0, nullptr));
    EXPECT_EQ(oxGetClassID(q.get()), oxOPAQUE_CLASS);

    // These names belong to the class id, not to an array: an object array reports its own class
    // name, such as "pkg.Thing", but its id is just "object". Ids with no class, such as 5 and 19,
    // must give "unknown" rather than null, because the result is compared as a string.
    const std::pair<oxClassID, const char*> names[] = {
        {oxUNKNOWN_CLASS, "unknown"},
        {oxCELL_CLASS, "cell"},
        {oxSTRUCT_CLASS, "struct"},
        {oxLOGICAL_CLASS, "logical"},
        {oxCHAR_CLASS, "char"},
        {static_cast<oxClassID>(5), "unknown"},
        {oxFUNCTION_CLASS, "function_handle"},
        {oxOPAQUE_CLASS, "opaque"},
        {oxOBJECT_CLASS, "object"},
        {static_cast<oxClassID>(19), "unknown"},
    };
    for (const auto& [id, name] : names) {
        EXPECT_STREQ(oxArrayClassIDName(id), name) << id;
    }
}

}  // namespace
