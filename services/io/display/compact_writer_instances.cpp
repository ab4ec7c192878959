// Hands io the compact display's vector writer of every element kind, for
// the fourth slot of the forced instances (io cannot name the display's
// types itself).

#include <complex>
#include <cstdint>
#include <utility>

#include <boost/any.hpp>

#include <ox/matrix.hpp>

#include "services/io/display/try_to_write_vector.hpp"
#include "services/io/format/number_display_internal.hpp"

namespace services::io {

namespace {

// Boxes the member pointer to TryToWriteVector::write for one view type. boost::any matches types
// exactly, so whoever unboxes it must name this same signature, with the view's const iterator
// type and the trailing const.
template <class View>
boost::any boxedVectorWriter() {
    using It = decltype(std::declval<const View&>().begin());
    impl::CompactDisplayOutput (TryToWriteVector::*write)(It, It, const View*) const =
        &TryToWriteVector::write<It, View>;
    return boost::any(write);
}

// The comma fold makes one assignment for each listed type. Only the function's address is stored,
// so the boxing happens when that function is called.
template <class... T>
void installDense() {
    ((gCompactVectorWriter<matrix::typed_array<T>> = &boxedVectorWriter<matrix::typed_array<T>>),
     ...);
}

template <class... T>
void installSparse() {
    ((gCompactVectorWriter<matrix::typed_sparse_matrix<T>> =
          &boxedVectorWriter<matrix::typed_sparse_matrix<T>>),
     ...);
}

[[maybe_unused]] const bool kInstalled = [] {
    // A kind missing from these lists gets no writer from here, so a new element type has to be
    // added by hand, and to the sparse list too if it has a sparse form.
    installDense<
        std::int8_t, std::uint8_t, std::int16_t, std::uint16_t, std::int32_t, std::uint32_t, float,
        double, std::complex<std::int8_t>, std::complex<std::uint8_t>, std::complex<std::int16_t>,
        std::complex<std::uint16_t>, std::complex<std::int32_t>, std::complex<std::uint32_t>,
        std::complex<float>, std::complex<double>, std::complex<std::int64_t>,
        std::complex<std::uint64_t>, std::int64_t, std::uint64_t, bool>();
    installSparse<float, double, std::complex<float>, std::complex<double>, bool>();
    return true;
}();

}  // namespace

}  // namespace services::io
