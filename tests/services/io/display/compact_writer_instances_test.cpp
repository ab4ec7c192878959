// The fourth of the forced instances: the compact display's vector writer of
// the kind, callable with the exact signature.

#include <cstddef>
#include <vector>

#include <boost/any.hpp>
#include <gtest/gtest.h>

#include <services/io/display/compact_display.hpp>
#include <services/state/java.hpp>

#include "services/io/display/try_to_write_vector.hpp"
#include "services/io/format/number_display_internal.hpp"
#include "support/arrays.hpp"

namespace {

using services::io::ContainerDisplayContract;
using services::io::ForcedTemplateInstantiation;
using services::io::TryToWriteVector;
using services::io::impl::CompactDisplayOutput;

// The same contract goes to the writer and to the display it is compared with, so a difference in
// the texts can come only from the path taken.
ContainerDisplayContract shortContract() {
    ContainerDisplayContract c;
    c.displayKind = 0;
    c.printFormat = services::io::PrintFormatShort;
    c.elementSeparatorWidth = 1.0;
    return c;
}

// Fetches the writer stored for the array's class, calls it directly and compares the result with
// the public display at the same width of 80. View and It must be the exact types for that class,
// which is why callers pass begin, end and view from the typed array.
template <class View, class It>
void expectSlotWritesLikeTheDisplay(const oxArray* array, It first, It last, const View* view) {
    const std::vector<boost::any> five =
        services::io::visitNumericArray(array, ForcedTemplateInstantiation());
    // Asserted because five[3] is read right after it.
    ASSERT_EQ(five.size(), 5u);
    using Write = CompactDisplayOutput (TryToWriteVector::*)(It, It, const View*) const;
    // any_cast succeeds only for the exact type, so a slot holding a member function with another
    // iterator, view or constness throws bad_any_cast here. The cast is thus itself the check of
    // the signature.
    const Write write = boost::any_cast<Write>(five[3]);
    const ContainerDisplayContract c = shortContract();
    // The writer is given the address of c, so c is declared first and outlives it.
    const TryToWriteVector writer(80, c.printFormat, &c);
    const CompactDisplayOutput out = (writer.*write)(first, last, view);
    const CompactDisplayOutput expected =
        services::io::impl::ioTryToWriteVectorHelper(array, 80, c);
    EXPECT_TRUE(out.hasDisplayText);
    EXPECT_EQ(out.displayText, expected.displayText);
    EXPECT_EQ(out.displayWidth, expected.displayWidth);
}

TEST(CompactWriterInstances, DenseAndSparseSlotsHoldTheVectorWriter) {
    svJavaSetSupport(JOI_None);
    const matrix::array_ptr d = testsupport::dense<double>({1, 2.5, -3});
    // The typed view is a pointer into the array that d owns, so d has to stay alive during the
    // call.
    const auto* dv = matrix::array_cast<matrix::typed_array<double>>(d.get());
    expectSlotWritesLikeTheDisplay(d.get(), dv->begin(), dv->end(), dv);

    // A sparse logical differs from the dense double in element type, view and iterator, so it
    // exercises a separate instance.
    const matrix::array_ptr s = testsupport::sparse<bool>(1, 3, {{0, 1, true}});
    const auto* sv = matrix::array_cast<matrix::typed_sparse_matrix<bool>>(s.get());
    expectSlotWritesLikeTheDisplay(s.get(), sv->begin(), sv->end(), sv);
}

}  // namespace
