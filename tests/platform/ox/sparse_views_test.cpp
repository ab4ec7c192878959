/*
 * Checks the typed views over sparse and dense arrays. A sparse view walks every position in
 * column order and yields zero where nothing is stored, while its iterator carries a cursor into
 * the stored elements. The tests build small arrays, cast them to a view, and compare the values,
 * positions and cursor with ones worked out by hand. The array_ptr must outlive the view, which is
 * a pointer taken from it.
 */
#include <complex>
#include <cstdint>
#include <vector>

#include <gtest/gtest.h>

#include <ox/matrix.hpp>

#include "support/arrays.hpp"

namespace {

using matrix::array_ptr;
using matrix::from_orvane;

using Stored = testsupport::Stored<double>;
// A stored element is given as row, column, value, so {1, 0, 5} puts 5 in row 1 of column 0.
array_ptr sparseDouble(std::size_t m, std::size_t n, const std::vector<Stored>& stored) {
    return testsupport::sparse<double>(m, n, stored);
}

using View = matrix::typed_sparse_matrix<double>;

TEST(OxSparseView, WalksEveryPositionWithZerosBetween) {
    array_ptr a = sparseDouble(3, 2, {{1, 0, 5}, {0, 1, 7}});
    const View* v = matrix::array_cast<View>(a.get());
    std::vector<double> values;
    std::vector<std::size_t> next;
    for (auto it = v->begin(); !(it == v->end()); ++it) {
        values.push_back(*it);
        next.push_back(it.storedIndex());
    }
    EXPECT_EQ(values, (std::vector<double>{0, 5, 0, 7, 0, 0}));
    // The cursor names the first stored element at or after the position. It is 0 up to position
    // 1, where the 5 is, moves to 1 until the 7 at position 3, and ends at 2, the number of stored
    // elements.
    EXPECT_EQ(next, (std::vector<std::size_t>{0, 0, 1, 1, 2, 2}));
}

TEST(OxSparseView, StoredAtTheLastRowOfAColumn) {
    // The stored elements sit at neighbouring positions 2 and 3, across the column border, so the
    // cursor has to advance on two steps in a row.
    array_ptr a = sparseDouble(3, 2, {{2, 0, 4}, {0, 1, 9}});
    const View* v = matrix::array_cast<View>(a.get());
    std::vector<double> values(v->begin(), v->end());
    EXPECT_EQ(values, (std::vector<double>{0, 0, 4, 9, 0, 0}));
}

TEST(OxSparseView, DecrementFromEndAndJumpsBackAndForth) {
    array_ptr a = sparseDouble(3, 2, {{1, 0, 5}, {2, 1, 7}});
    const View* v = matrix::array_cast<View>(a.get());
    auto it = v->end();
    --it;
    EXPECT_EQ(it.row(), 2u);
    EXPECT_EQ(it.column(), 1u);
    EXPECT_EQ(it.storedIndex(), 1u);  // the last position is stored
    EXPECT_EQ(*it, 7);
    auto first = v->begin();
    // Position 4 in columns of three rows is 4 = 1 * 3 + 1, hence column 1, row 1. The jump passes
    // the stored 5, so the cursor must be found anew as 1; going back by 4 must restore it to 0.
    auto moved = first + 4;
    EXPECT_EQ(moved.row(), 1u);
    EXPECT_EQ(moved.column(), 1u);
    EXPECT_EQ(moved.storedIndex(), 1u);
    moved += -4;
    EXPECT_TRUE(moved == first);
    EXPECT_EQ(moved.storedIndex(), first.storedIndex());
    EXPECT_TRUE(first.next(0) == first);
    EXPECT_EQ(*first.next(1), 5);
}

TEST(OxSparseView, EqualityIgnoresTheStoredCursor) {
    array_ptr a = sparseDouble(2, 2, {{0, 0, 1}});
    const View* v = matrix::array_cast<View>(a.get());
    // Both iterators stand at row 1, column 1 and differ just in the third argument, the cursor.
    View::densifying_const_iterator x(1, 1, 0, a.get());
    View::densifying_const_iterator y(1, 1, 1, a.get());
    EXPECT_TRUE(x == y);
    (void)v;
}

TEST(OxSparseView, NoStoredElementsAndEmptyShapes) {
    array_ptr none = sparseDouble(2, 3, {});
    const View* v = matrix::array_cast<View>(none.get());
    std::vector<double> values(v->begin(), v->end());
    EXPECT_EQ(values, std::vector<double>(6, 0.0));
    // With no rows or no columns there is no position to visit, even when the other dimension is
    // 3, so begin must already equal end.
    for (auto [m, n] : {std::pair<std::size_t, std::size_t>{0, 3}, {3, 0}}) {
        array_ptr e = sparseDouble(m, n, {});
        const View* ev = matrix::array_cast<View>(e.get());
        EXPECT_TRUE(ev->begin() == ev->end());
    }
}

TEST(OxSparseView, ViewsCheckKindAndStorage) {
    array_ptr sparse = sparseDouble(2, 2, {});
    array_ptr full = from_orvane(oxCreateNumericMatrix(2, 2, oxDOUBLE_CLASS, oxREAL));
    array_ptr complexFull = from_orvane(oxCreateNumericMatrix(2, 2, oxDOUBLE_CLASS, oxCOMPLEX));
    EXPECT_TRUE(matrix::isa<View>(sparse.get()));
    EXPECT_FALSE(matrix::isa<View>(full.get()));
    EXPECT_FALSE(matrix::isa<matrix::typed_array<double>>(sparse.get()));
    EXPECT_THROW(matrix::array_cast<matrix::typed_array<double>>(complexFull.get()),
                 std::invalid_argument);
    EXPECT_TRUE(matrix::isa<matrix::typed_array<std::complex<double>>>(complexFull.get()));
}

TEST(OxSparseView, SingleAndComplexSparseKinds) {
    array_ptr s = from_orvane(oxCreateSparseNumericMatrix(2, 1, 1, oxSINGLE_CLASS, oxREAL));
    ASSERT_NE(s, nullptr);
    static_cast<float*>(oxGetData(s.get()))[0] = 2.5f;
    // The one stored element lies in row 1, and the column's end offset in Jc becomes 1. Without
    // that offset the column would count as empty and 2.5 would not be seen.
    oxGetIr(s.get())[0] = 1;
    oxGetJc(s.get())[1] = 1;
    const auto* v = matrix::array_cast<matrix::typed_sparse_matrix<float>>(s.get());
    EXPECT_EQ(std::vector<float>(v->begin(), v->end()), (std::vector<float>{0, 2.5f}));

    array_ptr c = from_orvane(oxCreateSparseNumericMatrix(1, 1, 1, oxSINGLE_CLASS, oxCOMPLEX));
    EXPECT_TRUE(matrix::isa<matrix::typed_sparse_matrix<std::complex<float>>>(c.get()));
    // An unsupported class is answered with null, not with an exception.
    EXPECT_EQ(oxCreateSparseNumericMatrix(1, 1, 1, oxINT8_CLASS, oxREAL), nullptr);
}

TEST(OxDenseView, ThreeDimensionsAreOneRange) {
    const std::size_t dims[] = {2, 3, 2};
    array_ptr a = from_orvane(oxCreateNumericArray(3, dims, oxINT16_CLASS, oxREAL));
    const auto* v = matrix::array_cast<matrix::typed_array<std::int16_t>>(a.get());
    // 2 * 3 * 2 = 12 elements, with no break between pages.
    EXPECT_EQ(v->end() - v->begin(), 12);
}

}  // namespace
