/*
 * Prints the elements of a numeric array in one row, but only when the whole row fits the width.
 * sparseTypeDispatch finds the typed view, PrintContainedNumericData joins the element texts in a
 * local string, and the stream is touched only after that string has been measured. Logical arrays
 * are refused, while large sparse ones and negative or NaN widths print nothing.
 */
#include <services/io/display/contained_numeric_data.hpp>

#include <cmath>
#include <cstddef>
#include <limits>
#include <string>
#include <typeinfo>

#include <ox/matrix.hpp>

#include "services/io/display/contained_numeric_data_detail.hpp"
#include "services/io/display/element_text.hpp"

namespace services::io::display {

namespace {

// Sparse matrices are printed only below this many positions.
constexpr std::size_t kSparsePositionLimit = 100;

struct PrintContainedNumericData {
    foundation::core::io::uostream& stream;
    double width;
    PrintFormat format;
    std::u16string separator;

    template <class T>
    void operator()(const matrix::typed_array<T>* view) const {
        printForRange(view->begin(), view->end());
    }
    template <class T>
    void operator()(const matrix::typed_sparse_matrix<T>* view) const {
        std::size_t positions = 0;
        // The product is checked for overflow because a wrapped one could look small. A 9-by-11
        // matrix has 99 positions and is printed; a 10-by-10 one has 100 and is not.
        if (__builtin_mul_overflow(view->rows(), view->columns(), &positions) ||
            positions >= kSparsePositionLimit) {
            return;
        }
        printForRange(view->begin(), view->end());
    }
    // A plain overload beats a template on an equal match, so bool views come here and not to
    // printForRange.
    void operator()(const matrix::typed_array<bool>*) const { refuseLogical(); }
    void operator()(const matrix::typed_sparse_matrix<bool>*) const { refuseLogical(); }

    [[noreturn]] static void refuseLogical() {
        matrix::detail::rejectClassId(typeid(PrintContainedNumericData), oxLOGICAL_CLASS);
    }

    // The most code units the run may take; none for a width without meaning.
    bool limit(std::size_t& most) const {
        // Written as a negation so that NaN, which fails every comparison, is turned away too.
        if (!(width >= 0)) {
            return false;
        }
        const double whole = std::floor(width);
        // Converting a double outside the range of size_t is undefined, so huge and infinite
        // widths are clamped first. A width of 7.9 gives 7.
        most = whole >= static_cast<double>(std::numeric_limits<std::size_t>::max())
                   ? std::numeric_limits<std::size_t>::max()
                   : static_cast<std::size_t>(whole);
        return true;
    }

    template <class It>
    void printForRange(It first, It last) const {
        std::size_t most = 0;
        if (!limit(most)) {
            return;
        }
        display_detail::ElementTexts& texts = display_detail::ElementTexts::ofThisThread();
        std::u16string text;
        for (It it = first; it != last; ++it) {
            // Stops formatting once the row is already too long; the test after the loop catches
            // an overrun by the last element. The values 1, 2, 3 joined by commas take 5 units, so
            // width 5 prints them and width 4.9 prints nothing.
            if (text.size() > most) {
                break;
            }
            if (it != first) {
                text += separator;
            }
            // The returned view is valid only until the next call to text, so it is copied at
            // once.
            text += texts.text(*it, format);
        }
        if (text.size() <= most) {
            stream << text;
        }
    }
};

}  // namespace

void sparseTypeDispatchUsingPrintContainedNumericData(foundation::core::io::uostream& stream,
                                                      const oxArray* array, double width,
                                                      PrintFormat format, bool commaSeparated) {
    // The separator counts towards the width: 1 and 2 take 3 units with the comma and 6 with the
    // four blanks.
    const PrintContainedNumericData print{stream, width, format, commaSeparated ? u"," : u"    "};
    sparseTypeDispatch(array, print);
}

}  // namespace services::io::display
