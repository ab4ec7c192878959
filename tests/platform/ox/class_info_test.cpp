// Class behaviour objects: methods looked up by name and called, class
// membership through superclasses, class-system classes.

#include <ox/class_info.hpp>

#include <string>

#include <gtest/gtest.h>

#include <ox/matrix.hpp>

namespace {

using matrix::array_ptr;
using matrix::from_orvane;

// The returned handle owns the array. A temporary such as object("Base").get() therefore stays
// alive until the end of the full expression, long enough for the call that reads it.
array_ptr object(const char* className) {
    return from_orvane(oxCreateObjectArray(oxOBJECT_CLASS, className, 0, nullptr));
}

TEST(OxClassInfo, MembershipFollowsSuperclasses) {
    ox::defineClass("Base", {"orvane.mixin.Thing"});
    // "Other" is named only as a superclass and not defined in this test, yet it must still count
    // for membership. The mixin is two steps away: Derived to Base to orvane.mixin.Thing.
    ox::defineClass("Derived", {"Other", "Base"});
    const array_ptr d = object("Derived");
    EXPECT_TRUE(oxIsA(d.get(), "Derived"));
    EXPECT_TRUE(oxIsA(d.get(), "Base"));
    EXPECT_TRUE(oxIsA(d.get(), "orvane.mixin.Thing"));
    EXPECT_TRUE(oxIsA(d.get(), "Other"));
    // Class names match case-sensitively.
    EXPECT_FALSE(oxIsA(d.get(), "derived"));
    // Membership runs upwards only: a superclass object is not a member of its subclass.
    EXPECT_FALSE(oxIsA(object("Base").get(), "Derived"));
    // A cycle of superclasses ends.
    ox::defineClass("Loop1", {"Loop2"});
    ox::defineClass("Loop2", {"Loop1"});
    // The name sought belongs to neither class, so no match can end the walk early. The call
    // returns only if going round Loop1 and Loop2 is itself stopped.
    EXPECT_FALSE(oxIsA(object("Loop1").get(), "Elsewhere"));
}

TEST(OxClassInfo, MethodsAreFoundInheritedAndCalled) {
    ox::defineClass("Derived", {"Base"});
    ox::defineMethod("Base", "describe",
                     [](const oxArray* self, int nlhs, oxArray** out, int nrhs, const oxArray**) {
                         // self is the object the call was made on, not the class that holds the
                         // method, so an inherited call reports "Derived". The two counts follow,
                         // giving "Derived:1:0" for one output and no inputs.
                         out[0] = matrix::to_orvane(
                             matrix::create(std::string(oxGetClassName(self)) + ":" +
                                            std::to_string(nlhs) + ":" + std::to_string(nrhs)));
                     });
    const array_ptr d = object("Derived");
    EXPECT_EQ(oxGetInfo(d.get())->getMethod(d.get(), "missing"), nullptr);
    // getMethod hands back an array that the caller must destroy, hence the handle. A failed
    // lookup gives null instead.
    const array_ptr method = from_orvane(oxGetInfo(d.get())->getMethod(d.get(), "describe"));
    ASSERT_TRUE(method);
    oxArray* out = nullptr;
    oxGetInfo(method.get())->callMethod(method.get(), d.get(), 1, &out, 0, nullptr);
    const array_ptr result = from_orvane(out);
    EXPECT_EQ(matrix::get_ustring(result.get()), u"Derived:1:0");
    // Another class's object has no such method to call.
    const array_ptr other = object("Unrelated");
    EXPECT_THROW(
        oxGetInfo(method.get())->callMethod(method.get(), other.get(), 1, &out, 0, nullptr),
        std::invalid_argument);
    // Built-in classes take methods too.
    ox::defineMethod("double", "describe",
                     [](const oxArray*, int, oxArray** o, int, const oxArray**) {
                         o[0] = oxCreateDoubleScalar(1);
                     });
    const array_ptr x = from_orvane(oxCreateDoubleScalar(2));
    EXPECT_NE(from_orvane(oxGetInfo(x.get())->getMethod(x.get(), "describe")), nullptr);
    // d outlives the class table. Its superclasses and methods are looked up at the time of each
    // call and not stored in the object, so both must be gone at once for an array made earlier.
    ox::clearClasses();
    EXPECT_EQ(oxGetInfo(d.get())->getMethod(d.get(), "describe"), nullptr);
    EXPECT_FALSE(oxIsA(d.get(), "Base"));
}

TEST(OxClassInfo, ClassSystemClasses) {
    ox::defineClass("Plain", {});
    // The third argument marks a class-system class; left out, the class is an ordinary one. An
    // object whose class was never defined counts as ordinary too.
    ox::defineClass("Modern", {}, true);
    EXPECT_FALSE(omIsOCOS(object("Plain").get()));
    EXPECT_TRUE(omIsOCOS(object("Modern").get()));
    EXPECT_FALSE(omIsOCOS(object("Undefined").get()));
    EXPECT_FALSE(omIsOCOS(nullptr));
}

TEST(OxClassInfo, SparseStorageTestOnItsOwn) {
    const array_ptr s = from_orvane(oxCreateSparseLogicalMatrix(2, 2, 1));
    const array_ptr full = from_orvane(oxCreateNumericMatrix(2, 2, oxDOUBLE_CLASS, oxREAL));
    // The storage test looks only at sparseness, so a logical sparse matrix passes although its
    // elements are not double.
    EXPECT_TRUE(matrix::detail::has_sparse_matrix_storage(s.get()));
    EXPECT_FALSE(matrix::detail::has_sparse_matrix_storage(full.get()));
    // The element test alone ignores storage.
    const array_ptr cs = from_orvane(oxCreateSparse(2, 2, 1, oxCOMPLEX));
    EXPECT_TRUE(matrix::detail::has_element_kind<std::complex<double>>(cs.get()));
    // A typed_array view needs both the right element and full storage. The same complex sparse
    // array thus fails here and passes as typed_sparse_matrix below.
    EXPECT_FALSE(matrix::isa<matrix::typed_array<std::complex<double>>>(cs.get()));
    EXPECT_TRUE(matrix::isa<matrix::typed_sparse_matrix<std::complex<double>>>(cs.get()));
}

}  // namespace
