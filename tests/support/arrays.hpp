/*
 * Builds ox arrays straight from C++ vectors. Kind splits an element type into its real part and a
 * complexity flag; dense and sparse choose the array class from the part, then write whole
 * elements, complex ones included, through one typed data pointer. Both return the array in a
 * matrix::array_ptr.
 */
#pragma once

// Arrays for tests: a 1-by-n dense array of any element kind, and
// sparse matrices from (row, column, value) triples in column-major order.

#include <complex>
#include <vector>

#include <ox/matrix.hpp>

namespace testsupport {

template <class T>
struct Kind {
    using part = T;
    static constexpr oxComplexity complexity = oxREAL;
};
template <class T>
struct Kind<std::complex<T>> {
    using part = T;
    static constexpr oxComplexity complexity = oxCOMPLEX;
};

template <class T>
matrix::array_ptr dense(const std::vector<T>& values) {
    using P = typename Kind<T>::part;
    matrix::array_ptr a = matrix::from_orvane(oxCreateNumericMatrix(
        1, values.size(), matrix::detail::element_traits<P>::class_id, Kind<T>::complexity));
    T* data = static_cast<T*>(oxGetData(a.get()));
    for (std::size_t i = 0; i < values.size(); ++i) {
        data[i] = values[i];
    }
    return a;
}

template <class T>
struct Stored {
    std::size_t row, column;
    T value;
};

template <class T>
matrix::array_ptr sparse(std::size_t m, std::size_t n, const std::vector<Stored<T>>& stored) {
    using P = typename Kind<T>::part;
    oxArray* made = nullptr;
    // Logical matrices have a creation call of their own, which takes no class or complexity.
    if constexpr (std::is_same_v<P, bool>) {
        made = oxCreateSparseLogicalMatrix(m, n, stored.size());
    } else {
        made = oxCreateSparseNumericMatrix(
            m, n, stored.size(), matrix::detail::element_traits<P>::class_id, Kind<T>::complexity);
    }
    matrix::array_ptr a = matrix::from_orvane(made);
    T* values = static_cast<T*>(oxGetData(a.get()));
    std::size_t* ir = oxGetIr(a.get());
    std::size_t* jc = oxGetJc(a.get());
    for (std::size_t k = 0; k < stored.size(); ++k) {
        values[k] = stored[k].value;
        ir[k] = stored[k].row;
        // Every later column start is set to the count so far, and later elements overwrite it.
        // With n = 3 and elements in columns 0 and 2, jc ends as 0, 1, 1, 2. This needs the
        // triples sorted by column.
        for (std::size_t c = stored[k].column + 1; c <= n; ++c) {
            jc[c] = k + 1;
        }
    }
    return a;
}

}  // namespace testsupport
