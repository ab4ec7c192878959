#pragma once

// What an array with nothing to show prints: "     []" for a 0-by-0
// double matrix, the all-zero line for a sparse matrix without stored
// values, nothing for every other kind.

#include <cstdint>
#include <type_traits>

#include <foundation/core/io/uostream.hpp>
#include <ox/matrix.hpp>
#include <services/io/vocabulary/PrintFormat.hpp>

namespace services::io {

struct PrintEmptyContents {
    // The dispatch hands it empty dense char arrays too (it writes nothing).
    static constexpr bool kAcceptsDenseChar = true;

    foundation::core::io::uostream& stream;
    FormatSpacing spacing;
    std::uint64_t rows = 0;
    std::uint64_t columns = 0;

    PrintEmptyContents(foundation::core::io::uostream& out, FormatSpacing s)
        : stream(out), spacing(s) {}

    template <class T>
    void operator()(const matrix::typed_array<T>* view) {
        if constexpr (std::is_same_v<T, double>) {
            writeEmptyDouble(matrix::as_array(view));
        }
    }
    template <class T>
    void operator()(const matrix::typed_sparse_matrix<T>* view);

  private:
    void writeEmptyDouble(const oxArray* array);
};

// The all-zero line of a sparse matrix of at least one row and column.
void printAllZeroSparse(PrintEmptyContents& contents, const oxArray* array);

template <class T>
void PrintEmptyContents::operator()(const matrix::typed_sparse_matrix<T>* view) {
    const oxArray* array = matrix::as_array(view);
    rows = oxGetM(array);
    columns = oxGetN(array);
    printAllZeroSparse(*this, array);
}

}  // namespace services::io
