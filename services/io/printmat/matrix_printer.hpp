/*
 * Both call operators feed printNumericMatrix, which prints the name and header, turns away empty
 * data, makes one format decision for all values and divides the line width by the column width.
 * printMatrixBlocks then writes the blocks through printBlockRows. The record is shared state
 * whose format may change between these steps, so their order matters. A null columnStarts marks a
 * dense array all the way down; a sparse one is handled as a single column of stored values.
 */
#pragma once

// The full command-window display of one non-empty numeric, logical or
// sparse array: name line and header, the debug lines, the format decision,
// the common-scale line and the column blocks that fit the width. One
// instance per element kind (21 dense, 5 sparse).

#include <clocale>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <memory>
#include <type_traits>

#include <foundation/core/io/uostream.hpp>
#include <ox/matrix.hpp>
#include <services/io/text/host_hooks.hpp>
#include <ut/interrupt.hpp>

#include "services/io/format/common_scale.hpp"
#include "services/io/format/number_display_internal.hpp"
#include "services/io/printmat/column_headers.hpp"
#include "services/io/printmat/element_rows.hpp"
#include "services/io/printmat/empty_contents.hpp"

namespace services::io {

struct PrintNumericMatrix {
    const char* name;
    FormatSpacing spacing;
    // Changes during a display: debug becomes short, and a lone scaled value may become the E
    // form, so code must read it here and not keep an earlier copy.
    PrintFormat format;
    foundation::core::io::uostream& stream;
    const std::shared_ptr<InterruptStateData>& interruptState;
    std::uint64_t width;

    template <class T>
    void operator()(const matrix::typed_array<T>* view);
    template <class T>
    void operator()(const matrix::typed_sparse_matrix<T>* view);
};

// The name line and the header above an array.
void printNameAndHeader(const PrintNumericMatrix& record, const oxArray* array);

// The debug lines: the array's address, m, n and the address of its data.
void printDebugLines(foundation::core::io::uostream& out, const oxArray* array, std::uint64_t m,
                     std::uint64_t n);

namespace printer_detail {

template <class T>
inline constexpr bool isFloatingGroup = isFloatingKind<T>;

// The characters one column takes, to fit the columns to the line.
template <class T>
std::uint64_t columnWidth(const FormatTypeAndScale& d, PrintFormat format) {
    const std::int64_t digits = d.digits;
    std::int64_t w;
    if constexpr (isComplexKind<T> && isFloatingKind<T>) {
        w = d.realWidth(format);
        // Bank counts the real part alone; other formats add the imaginary part, so widths 10 and
        // 9 give 10 + 9 + 3 = 22.
        if (format != PrintFormatBank) {
            w += d.imagWidth(format) + 3;
        }
    } else if constexpr (isFloatingKind<T>) {
        w = d.realWidth(format);
    } else if constexpr (isComplexKind<T>) {
        w = 2 * digits + 9;
    } else {
        w = digits + 3;
    }
    // The caller divides by this width, so it must be at least 1; a negative one would turn huge
    // when cast.
    return w < 1 ? 1 : static_cast<std::uint64_t>(w);
}

template <class T>
const T* elementData(const oxArray* array) {
    return static_cast<const T*>(oxGetData(array));
}

}  // namespace printer_detail

// Rows of the columns [firstColumn, endColumn); on a stop, the spacing text
// and false.
template <class T>
bool printBlockRows(PrintNumericMatrix& f, const oxArray* array, const WriteValue& writer,
                    std::uint64_t rows, std::uint64_t firstColumn, std::uint64_t endColumn,
                    const std::uint64_t* rowIndices, const std::uint64_t* columnStarts) {
    bool whole;
    // The column range matters to dense rows alone; sparse rows take the stored count in rows and
    // the two index tables.
    if (columnStarts != nullptr) {
        whole = writeSparseRows<T>(f.stream, f.interruptState, writer, array, rows, rowIndices,
                                   columnStarts);
    } else {
        whole = writeDenseRows(f.stream, f.interruptState, writer,
                               printer_detail::elementData<T>(array), rows, firstColumn, endColumn);
    }
    if (!whole) {
        f.stream << f.spacing;
    }
    return whole;
}

// The common-scale line, then block after block: its header when there are
// several, its rows, the spacing text.
template <class T>
void printMatrixBlocks(PrintNumericMatrix& f, const FormatTypeAndScale& decision,
                       const oxArray* array, std::uint64_t rows, std::uint64_t columns,
                       std::uint64_t columnsPerBlock, const std::uint64_t* rowIndices,
                       const std::uint64_t* columnStarts) {
    double divisor = 1.0;
    if constexpr (printer_detail::isFloatingGroup<T>) {
        divisor = computeScaleFactor(decision, f.format);
        if (divisor != 1.0) {
            printCommonScaleFactor(" %9.1e *\n%s", f.stream, divisor, f.spacing);
        }
    }
    const WriteValue writer{f.format, destinationOf(array, columns, columnStarts), decision,
                            divisor, false};
    // With 20 columns and 13 per block, the passes cover columns 1 to 13 and 14 to 20; with 27,
    // the third holds column 27 alone and takes the single-column header.
    for (std::uint64_t first = 0; first < columns; first += columnsPerBlock) {
        const std::uint64_t count =
            columns - first < columnsPerBlock ? columns - first : columnsPerBlock;
        if (columns > columnsPerBlock) {
            f.stream << u"  ";
            f.stream << (count == 1
                             ? formatColumnHeader(static_cast<std::int64_t>(first + 1))
                             : formatColumnsHeader(static_cast<std::int64_t>(first + 1),
                                                   static_cast<std::int64_t>(first + count)));
            f.stream << u"\n" << f.spacing;
        }
        // On a stop printBlockRows has already written the closing spacing, so returning here
        // leaves out the remaining blocks and the flush.
        if (!printBlockRows<T>(f, array, writer, rows, first, first + count, rowIndices,
                               columnStarts)) {
            return;
        }
        f.stream << f.spacing;
        if (columnsPerBlock > columns - first) {
            break;  // the last block; also keeps first from wrapping
        }
    }
    f.stream.flush();
}

template <class T, class View>
void printNumericMatrix(PrintNumericMatrix& f, const View* view, std::uint64_t m, std::uint64_t n,
                        const std::uint64_t* rowIndices, const std::uint64_t* columnStarts) {
    const oxArray* array = matrix::as_array(view);
    useCNumericLocale();
    printNameAndHeader(f, array);
    // For sparse data m counts stored values, so a 3-by-3 array with none lands here; the visit
    // goes by the array's real type and size and prints the all-zero line.
    if (m * n == 0) {
        visitNumericArray(array, PrintEmptyContents(f.stream, f.spacing));
        return;
    }
    ioStopPrinting();
    // Must come before the decision, which reads the format: after the debug lines the values
    // print as short.
    if (f.format == PrintFormatDebug) {
        printDebugLines(f.stream, array, m, n);
        f.format = PrintFormatShort;
    }
    const T* first = printer_detail::elementData<T>(array);
    FormatTypeAndScale decision =
        DetermineFormatTypeAndScale().computeForRange(first, first + m * n, view, f.format);
    // Makes room for the minus sign before any width is taken: a real integer column of 3 digits
    // grows from 6 to 7 characters, so a line of 80 holds 11 columns, not 13.
    if (decision.hasNegative) {
        ++decision.digits;
    }
    // Stays at the maximum for the plus format, which gives one block and no column header.
    std::uint64_t columnsPerBlock = std::numeric_limits<std::uint64_t>::max();
    if (f.format != PrintFormatPlus) {
        const std::uint64_t w = f.width < 2 ? 2 : f.width;
        // Applies to a single value, also the only stored one of a sparse array; must precede
        // columnWidth and the scale factor, which both read the format.
        if (decision.formatType != 0 && m * n == 1 && decision.scaleExponent != 0) {
            if (f.format == PrintFormatShort) {
                f.format = PrintFormatShortE;
            } else if (f.format == PrintFormatLong) {
                f.format = PrintFormatLongE;
            }
        }
        const std::uint64_t perBlock = (w - 1) / printer_detail::columnWidth<T>(decision, f.format);
        // A column wider than the line still gets a block of its own; 0 would keep the block loop
        // from advancing.
        columnsPerBlock = perBlock < 1 ? 1 : perBlock;
    }
    printMatrixBlocks<T>(f, decision, array, m, n, columnsPerBlock, rowIndices, columnStarts);
}

template <class T>
void PrintNumericMatrix::operator()(const matrix::typed_array<T>* view) {
    const oxArray* array = matrix::as_array(view);
    printNumericMatrix<T>(*this, view, oxGetM(array), oxGetN(array), nullptr, nullptr);
}

template <class T>
void PrintNumericMatrix::operator()(const matrix::typed_sparse_matrix<T>* view) {
    // The last column start is the number of stored values: 3 of them in a 4-by-4 array give m = 3
    // and n = 1.
    printNumericMatrix<T>(*this, view, view->columnStarts()[view->columns()], 1, view->rowIndices(),
                          view->columnStarts());
}

}  // namespace services::io
