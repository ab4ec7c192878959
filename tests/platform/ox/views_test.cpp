/*
 * Checks which arrays each typed view accepts and what happens on a mismatch. A view is the array
 * pointer under another type, so a cast copies nothing and the array_ptr stays the owner. isa
 * answers yes or no, dynamic_array_cast gives null on a mismatch, and array_cast throws. The last
 * tests call the rejection helpers directly and reach the plain functions through their nested
 * namespace.
 */
#include <complex>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <ox/matrix.hpp>

namespace {

using matrix::array_ptr;
using matrix::from_orvane;
using matrix::isa;
using matrix::typed_array;
using matrix::typed_scalar;

TEST(OxViews, FullViewsMatchClassComplexityAndStorage) {
    array_ptr real = from_orvane(oxCreateNumericMatrix(1, 2, oxDOUBLE_CLASS, oxREAL));
    array_ptr cplx = from_orvane(oxCreateNumericMatrix(1, 2, oxDOUBLE_CLASS, oxCOMPLEX));
    array_ptr sparse = from_orvane(oxCreateSparse(2, 2, 1, oxREAL));
    array_ptr logical = from_orvane(oxCreateLogicalScalar(true));
    array_ptr chars = from_orvane(oxCreateString("ab"));

    // Element type, complexity and full storage all have to match; there is no conversion, so a
    // real double array is neither a float view nor a complex one.
    EXPECT_TRUE(isa<typed_array<double>>(real.get()));
    EXPECT_FALSE(isa<typed_array<double>>(cplx.get()));
    EXPECT_TRUE(isa<typed_array<std::complex<double>>>(cplx.get()));
    EXPECT_FALSE(isa<typed_array<std::complex<double>>>(real.get()));
    EXPECT_FALSE(isa<typed_array<double>>(sparse.get()));
    EXPECT_FALSE(isa<typed_array<float>>(real.get()));
    EXPECT_TRUE(isa<typed_array<bool>>(logical.get()));
    EXPECT_TRUE(isa<typed_array<char16_t>>(chars.get()));
    // Characters and 16-bit unsigned integers have the same width, but the array's class decides,
    // so the two views are not interchangeable.
    EXPECT_FALSE(isa<typed_array<std::uint16_t>>(chars.get()));
    // Null fits no view and may be asked about without a check beforehand.
    EXPECT_FALSE(isa<typed_array<double>>(nullptr));

    EXPECT_EQ(matrix::dynamic_array_cast<typed_array<double>>(logical.get()), nullptr);
    const auto* v = matrix::dynamic_array_cast<typed_array<double>>(real.get());
    EXPECT_EQ(matrix::as_array(v), real.get());  // a view is the array itself

    try {
        matrix::array_cast<typed_array<double>>(cplx.get());
        ADD_FAILURE() << "a complex array was taken as real";
    } catch (const std::invalid_argument& e) {
        // The message names the view that was asked for, which tells the caller which expectation
        // failed.
        EXPECT_NE(std::string(e.what()).find("matrix::typed_array<double>"), std::string::npos)
            << e.what();
    }
    EXPECT_THROW(matrix::array_cast<typed_array<double>>(sparse.get()), std::invalid_argument);
}

TEST(OxViews, FullViewRangeCoversEveryPage) {
    const std::size_t dims[] = {2, 3, 4};
    array_ptr a = from_orvane(oxCreateNumericArray(3, dims, oxINT16_CLASS, oxREAL));
    auto* p = static_cast<std::int16_t*>(oxGetData(a.get()));
    for (int i = 0; i < 24; ++i) {
        p[i] = static_cast<std::int16_t>(i);
    }
    const auto* v = matrix::array_cast<typed_array<std::int16_t>>(a.get());
    // 2 * 3 * 4 = 24 elements in one contiguous range; index 23 is the last element of the last
    // page.
    ASSERT_EQ(v->end() - v->begin(), 24);
    EXPECT_EQ(v->begin()[23], 23);

    // Zero rows give an empty range although there are three columns.
    array_ptr empty = from_orvane(oxCreateNumericMatrix(0, 3, oxSINGLE_CLASS, oxREAL));
    const auto* e = matrix::array_cast<typed_array<float>>(empty.get());
    EXPECT_EQ(e->begin(), e->end());
}

TEST(OxViews, ScalarViewNeedsAFullReal1By1) {
    array_ptr one = from_orvane(oxCreateDoubleScalar(4.5));
    array_ptr sparseOne = from_orvane(oxCreateSparse(1, 1, 1, oxREAL));
    array_ptr row = from_orvane(oxCreateNumericMatrix(1, 2, oxDOUBLE_CLASS, oxREAL));
    array_ptr complexOne = from_orvane(oxCreateNumericMatrix(1, 1, oxDOUBLE_CLASS, oxCOMPLEX));
    array_ptr u8 = from_orvane(oxCreateNumericMatrix(1, 1, oxUINT8_CLASS, oxREAL));
    // 250 does not fit a signed byte, where the same bits would read as -6, so this also shows
    // that the value is read as unsigned.
    static_cast<std::uint8_t*>(oxGetData(u8.get()))[0] = 250;

    EXPECT_EQ(matrix::array_cast<typed_scalar<double>>(one.get())->value(), 4.5);
    // One row and one column are not enough: a sparse or complex 1-by-1 array is refused as well.
    EXPECT_FALSE(isa<typed_scalar<double>>(sparseOne.get()));
    EXPECT_FALSE(isa<typed_scalar<double>>(row.get()));
    EXPECT_FALSE(isa<typed_scalar<double>>(complexOne.get()));
    EXPECT_EQ(matrix::array_cast<typed_scalar<std::uint8_t>>(u8.get())->value(), 250);
    EXPECT_THROW(matrix::array_cast<typed_scalar<double>>(row.get()), std::invalid_argument);
}

TEST(OxViews, RejectionsThrowNamingWhatWasRefused) {
    struct Tag {};
    try {
        matrix::detail::rejectClassId(typeid(Tag), oxCELL_CLASS);
    } catch (const std::invalid_argument& e) {
        EXPECT_NE(std::string(e.what()).find("class cell"), std::string::npos) << e.what();
    }
    try {
        matrix::detail::rejectInvalidClassId(static_cast<oxClassID>(5));
    } catch (const std::invalid_argument& e) {
        EXPECT_EQ(std::string(e.what()), "Invalid array class id 5.");
    }
    // The helper must cope with a null array while it builds its message, and still throw the
    // usual type.
    EXPECT_THROW(matrix::detail::rejectArrayShape(nullptr, typeid(typed_array<double>)),
                 std::invalid_argument);
}

TEST(OxViews, PlainInterfaceIsReachableUnderItsNamespace) {
    namespace api = matrix::detail::noninlined::ox_array_api;
    array_ptr a = from_orvane(api::oxCreateDoubleScalar(3.0));
    // The double 3.0 is read back as the integer 3.
    EXPECT_EQ(api::oxGetScalarInt(a.get()), 3);
    EXPECT_TRUE(api::oxIsScalar(a.get()));
    EXPECT_STREQ(api::oxGetClassName(a.get()), "double");
}

}  // namespace
