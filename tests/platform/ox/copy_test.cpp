/*
 * Checks that two copies of an array act as separate values, whether the copy is made at once or
 * put off. oxDuplicateArray must copy the whole tree, while do_shared_copy lets handles read the
 * same data until mutable access separates one of them. Constness therefore decides what a getter
 * does: the tests cast to const oxArray* where a read must leave sharing alone. The nested struct
 * from makeNested carries these checks down to inner values, and the later tests cover the release
 * of shared copies across threads and through typed handles.
 */
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include <ox/matrix.hpp>

namespace {

using matrix::array_ptr;
using matrix::from_orvane;

// A struct holding a cell holding a numeric array and a text: every kind of
// owned value, for copies and destruction.
array_ptr makeNested() {
    const char* names[] = {"c", "d"};
    array_ptr s = from_orvane(oxCreateStructMatrix(1, 1, 2, names));
    // The cell and its contents stay raw pointers because each setter passes ownership to the
    // container. Only the outer struct needs a handle; destroying the parts here as well would
    // free them twice.
    oxArray* cell = oxCreateCellMatrix(1, 2);
    oxSetCell(cell, 0, oxCreateNumericMatrix(2, 2, oxUINT8_CLASS, oxREAL));
    oxSetCell(cell, 1, oxCreateString("text"));
    oxSetField(s.get(), 0, "c", cell);
    oxSetField(s.get(), 0, "d", oxCreateDoubleScalar(5));
    return s;
}

// Taking a const pointer selects the const getters, so looking at the inner 2-by-2 array does not
// unshare it. The result is borrowed and dies with s.
const oxArray* innerNumbers(const oxArray* s) {
    return oxGetCell(oxGetField(s, 0, "c"), 0);
}

TEST(OxCopy, DeepCopyIsIndependent) {
    array_ptr s = makeNested();
    array_ptr copy = from_orvane(oxDuplicateArray(s.get()));
    ASSERT_NE(copy, nullptr);
    EXPECT_FALSE(matrix::detail::is_shared(s.get()));
    // Different addresses show that the nested array was copied too, not just the outer struct.
    EXPECT_NE(innerNumbers(copy.get()), innerNumbers(s.get()));

    // Index 3 is the last byte of the zero-filled 2-by-2 array. Writing 200 here must leave the
    // original's byte at 0.
    static_cast<unsigned char*>(oxGetData(oxGetCell(oxGetField(copy.get(), 0, "c"), 0)))[3] = 200;
    oxSetField(copy.get(), 0, "d", oxCreateDoubleScalar(6));
    EXPECT_EQ(static_cast<const unsigned char*>(oxGetData(innerNumbers(s.get())))[3], 0);
    EXPECT_EQ(oxGetScalar(oxGetField(static_cast<const oxArray*>(s.get()), 0, "d")), 5.0);

    // The original goes first; the copy stays whole (ASan checks).
    s.reset();
    EXPECT_EQ(static_cast<const unsigned char*>(oxGetData(innerNumbers(copy.get())))[3], 200);
    EXPECT_EQ(matrix::get_ustring(oxGetCell(oxGetField(copy.get(), 0, "c"), 1)), u"text");
    EXPECT_EQ(oxDuplicateArray(nullptr), nullptr);
}

TEST(OxCopy, DuplicateKeepsClassShapeAndStorage) {
    array_ptr sparse = from_orvane(oxCreateSparse(4, 3, 2, oxCOMPLEX));
    // With jc = {0, 1, 1, 1}, column 0 holds one entry and columns 1 and 2 are empty. The last
    // value is also the count of stored entries.
    oxGetJc(sparse.get())[1] = 1;
    oxGetJc(sparse.get())[2] = 1;
    oxGetJc(sparse.get())[3] = 1;
    oxGetIr(sparse.get())[0] = 3;
    // Complex values are stored as real and imaginary pairs, so index 1 is the imaginary part of
    // the first entry.
    static_cast<double*>(oxGetData(sparse.get()))[1] = -1.5;
    array_ptr d = from_orvane(oxDuplicateArray(sparse.get()));
    EXPECT_TRUE(oxIsSparse(d.get()) && oxIsComplex(d.get()));
    EXPECT_EQ(oxGetM(d.get()), 4u);
    EXPECT_EQ(oxGetN(d.get()), 3u);
    // The copy keeps the room for two entries although only one is in use.
    EXPECT_EQ(oxGetNzmax(d.get()), 2u);
    EXPECT_EQ(oxGetNumNonZeroEl(d.get()), 1u);
    EXPECT_EQ(oxGetIr(static_cast<const oxArray*>(d.get()))[0], 3u);
    EXPECT_EQ(static_cast<const double*>(oxGetData(static_cast<const oxArray*>(d.get())))[1], -1.5);

    array_ptr f = from_orvane(oxCreateFunctionHandle("plot"));
    array_ptr g = from_orvane(oxDuplicateArray(f.get()));
    EXPECT_STREQ(oxGetFunctionHandleName(g.get()), "plot");
}

TEST(OxCopy, SharedCopyReadsTheSameUntilOneChanges) {
    array_ptr a = from_orvane(oxCreateNumericMatrix(1, 3, oxDOUBLE_CLASS, oxREAL));
    oxGetDoubles(a.get())[0] = 1;
    array_ptr b = matrix::detail::do_shared_copy(a.get());
    EXPECT_TRUE(matrix::detail::is_shared(a.get()));
    EXPECT_TRUE(matrix::detail::is_shared(b.get()));
    // Reading does not unshare.
    EXPECT_EQ(oxGetDoubles(static_cast<const oxArray*>(a.get())),
              oxGetDoubles(static_cast<const oxArray*>(b.get())));
    // Mutable access unshares the array it is asked of, and only that one.
    oxGetDoubles(b.get())[0] = 2;
    // Once b has its own data, a is the sole holder of the old data and no longer counts as
    // shared.
    EXPECT_FALSE(matrix::detail::is_shared(a.get()));
    EXPECT_EQ(oxGetScalar(a.get()), 1.0);
    EXPECT_EQ(oxGetScalar(b.get()), 2.0);
}

TEST(OxCopy, SharedStructChangedThroughPlainSettersUnsharesNestedValues) {
    array_ptr s = makeNested();
    array_ptr t = matrix::detail::do_shared_copy(s.get());
    // Through a mutable getter a nested value of t becomes t's own.
    oxArray* cell = oxGetField(t.get(), 0, "c");
    // cell came from the mutable getter, so this write lands in t alone. The checks below read
    // through const pointers, so they do not cause the separation they are testing.
    oxSetCell(cell, 1, oxCreateString("changed"));
    EXPECT_EQ(
        matrix::get_ustring(oxGetCell(oxGetField(static_cast<const oxArray*>(s.get()), 0, "c"), 1)),
        u"text");
    EXPECT_EQ(
        matrix::get_ustring(oxGetCell(oxGetField(static_cast<const oxArray*>(t.get()), 0, "c"), 1)),
        u"changed");
    // Changing the list of fields separates the structs as well: s goes to three fields while t
    // keeps two.
    oxAddFieldToStruct(s.get(), "e");
    EXPECT_EQ(oxGetNumberOfFields(s.get()), 3);
    EXPECT_EQ(oxGetNumberOfFields(t.get()), 2);
}

TEST(OxCopy, SharedCopiesMayBeDestroyedOnDifferentThreads) {
    array_ptr s = makeNested();
    std::vector<array_ptr> copies;
    for (int i = 0; i < 8; ++i) {
        copies.push_back(matrix::detail::do_shared_copy(s.get()));
    }
    std::vector<std::thread> threads;
    for (array_ptr& c : copies) {
        // release() runs on this thread before the new one starts, and leaves a null handle in
        // copies. The thread is then the sole owner of p and must destroy it, while the vector
        // later has nothing to free.
        threads.emplace_back([p = c.release()] {
            EXPECT_EQ(oxGetScalar(oxGetField(static_cast<const oxArray*>(p), 0, "d")), 5.0);
            oxDestroyArray(p);
        });
    }
    for (std::thread& t : threads) {
        t.join();
    }
    // This must follow the joins: only then have all eight copies given up their share, leaving s
    // as the one holder.
    EXPECT_FALSE(matrix::detail::is_shared(s.get()));
    EXPECT_EQ(oxGetScalar(oxGetField(s.get(), 0, "d")), 5.0);
}

TEST(OxCopy, DeleterServesPlainAndViewHandles) {
    oxDestroyArray(nullptr);
    matrix::detail::oxDestroy_deleter{}(static_cast<oxArray*>(nullptr));
    // The handle stores a view pointer rather than an oxArray*, so the deleter must accept that
    // type and still destroy the array beneath it.
    std::unique_ptr<const matrix::typed_array<double>, matrix::detail::oxDestroy_deleter> v(
        matrix::array_cast<matrix::typed_array<double>>(oxCreateDoubleScalar(3)));
    EXPECT_EQ(*v->begin(), 3.0);  // destroyed at scope end; ASan checks the leak
    // A null source is an error here, whereas oxDuplicateArray answers null with null.
    EXPECT_THROW(matrix::detail::do_shared_copy(nullptr), std::invalid_argument);
}

}  // namespace
