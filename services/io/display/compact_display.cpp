/*
 * Runs the compact vector writer over a numeric array. The width and the contract's print format
 * go into a TryToWriteVector, and visitNumericArray applies that functor to the array and hands
 * back its result.
 */
#include <services/io/display/compact_display.hpp>

#include <tuple>

#include <services/io/text/hotlinks.hpp>

#include "services/io/display/try_to_write_vector.hpp"
#include "services/io/format/number_display_internal.hpp"

namespace services::io {

TryToWriteVector::TryToWriteVector(double availableWidth, PrintFormat format,
                                   const ContainerDisplayContract* contract)
    : availableWidth(availableWidth), format(format), ellipsisWidth(0.0), contract(contract) {
    // The ellipsis text and its width come from one call, so the two stay matched; the 0.0 given
    // to ellipsisWidth lasts only until here.
    std::tie(ellipsis, ellipsisWidth) = GetEllipsisCharacterInUse();
}

impl::CompactDisplayOutput dispatchTryToWriteVector(const oxArray* array,
                                                    const TryToWriteVector& functor) {
    return visitNumericArray(array, functor);
}

namespace impl {

CompactDisplayOutput ioTryToWriteVectorHelper(const oxArray* array, double availableWidth,
                                              const ContainerDisplayContract& contract) {
    // The functor is given the contract's address, and as a temporary it ends with this
    // expression, before the caller's contract can go away.
    return dispatchTryToWriteVector(
        array, TryToWriteVector(availableWidth, contract.printFormat, &contract));
}

}  // namespace impl

}  // namespace services::io
