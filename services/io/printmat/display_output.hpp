/*
 * Prints an array's elements row by row, with the format and scale already decided. The two call
 * operators reduce a dense or sparse view to the same arguments, and printNumericDisplayOutput
 * prepares the process state, builds the element writer and runs the matching row loop.
 */
#pragma once

// The bare rows of an array under a decision its caller made (the numeric
// display interface's printer): no name, header, scale line or blocks;
// every line holds all columns.

#include <clocale>
#include <cstdint>
#include <memory>

#include <foundation/core/io/uostream.hpp>
#include <ox/matrix.hpp>
#include <services/io/text/host_hooks.hpp>
#include <ut/interrupt.hpp>

#include "services/io/format/number_display_internal.hpp"
#include "services/io/printmat/element_rows.hpp"

namespace services::io {

// The stream and interrupt state are references and must outlive this object. The decision is its
// own copy, which printing may modify.
struct GetNumericDisplayOutput {
    foundation::core::io::uostream& stream;
    PrintFormat format;
    FormatTypeAndScale formatTypeAndScale;
    const std::shared_ptr<InterruptStateData>& interruptState;

    template <class T>
    bool operator()(const matrix::typed_array<T>* view);
    template <class T>
    bool operator()(const matrix::typed_sparse_matrix<T>* view);
};

// True when every row was written, false when a stop request ended them.
template <class T>
bool printNumericDisplayOutput(GetNumericDisplayOutput& f, const oxArray* array, std::uint64_t m,
                               std::uint64_t n, const std::uint64_t* rowIndices,
                               const std::uint64_t* columnStarts) {
    useCNumericLocale();
    // Takes any stop request left from before, so that only one made during this print ends the
    // rows.
    ioStopPrinting();
    FormatTypeAndScale& decision = f.formatTypeAndScale;
    if (decision.hasNegative) {
        // Makes room for the minus sign, and must come before the writer is built from the
        // decision. With 3 digits, an integer field grows from 6 to 7 characters. The change stays
        // in f, so printing again with the same object would widen it again.
        ++decision.digits;
    }
    const WriteValue writer{f.format, destinationOf(array, n, columnStarts), decision,
                            computeScaleFactor(decision, f.format), false};
    const bool whole = columnStarts != nullptr
                           ? writeSparseRows<T>(f.stream, f.interruptState, writer, array, m,
                                                rowIndices, columnStarts)
                           : writeDenseRows(f.stream, f.interruptState, writer,
                                            static_cast<const T*>(oxGetData(array)), m, 0, n);
    // A stopped print returns false without flushing; a pending interrupt leaves as an exception
    // and skips this too.
    if (whole) {
        f.stream.flush();
    }
    return whole;
}

template <class T>
bool GetNumericDisplayOutput::operator()(const matrix::typed_array<T>* view) {
    const oxArray* array = matrix::as_array(view);
    return printNumericDisplayOutput<T>(*this, array, oxGetM(array), oxGetN(array), nullptr,
                                        nullptr);
}

template <class T>
bool GetNumericDisplayOutput::operator()(const matrix::typed_sparse_matrix<T>* view) {
    // The last column start is the number of stored values, passed as the row count with one
    // column shown. Starts 0, 2, 2, 5 give five lines, and the empty second column gives none.
    return printNumericDisplayOutput<T>(*this, matrix::as_array(view),
                                        view->columnStarts()[view->columns()], 1,
                                        view->rowIndices(), view->columnStarts());
}

}  // namespace services::io
