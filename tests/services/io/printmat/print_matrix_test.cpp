/*
 * Drives the numeric matrix display on small arrays and compares the text it writes, character for
 * character, with expected strings. Most cases go through show, which hands impl::ioPrintMatrix a
 * stream over a LineWatcher and narrows what arrives; the rest call the empty-array printer, the
 * bare row printer or the column header helpers directly. LineWatcher calls back after a line end,
 * so a test can raise the stop flag or an interrupt at a known line and check exactly which lines
 * remain. Stop flag, pending interrupt and LC_NUMERIC are process-wide, so what one display leaves
 * behind can reach the next. Every test builds an ActiveVm before it creates arrays.
 */
#include <algorithm>
#include <clocale>
#include <complex>
#include <cstdint>
#include <cstring>
#include <functional>
#include <limits>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <foundation/core/except/Exception.hpp>
#include <foundation/core/io/uostream.hpp>
#include <services/io/text/paging.hpp>
#include <services/io/printmat/print_matrix.hpp>
#include <services/io/settings/CmdWinSettings.hpp>
#include <settings/in_orvane/Settings.hpp>
#include <ut/interrupt.hpp>

#include "services/io/printmat/column_headers.hpp"
#include "services/io/printmat/display_output.hpp"
#include "services/io/printmat/print_matrix_internal.hpp"
#include "support/arrays.hpp"
#include "support/vm.hpp"

namespace {

using namespace services::io;
using testsupport::sparse;
using cd = std::complex<double>;

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

// Each UTF-16 unit is cut down to one char, so the result is faithful for ASCII text only; U+0141
// would come out as 0x41, the letter A.
std::string narrow(const std::u16string& s) {
    return std::string(s.begin(), s.end());
}

// An m-by-n array of kind T from its rows.
template <class T>
matrix::array_ptr rowsOf(const std::vector<std::vector<T>>& rows) {
    using P = typename testsupport::Kind<T>::part;
    const std::size_t m = rows.size();
    // The first row sets the column count. The copy below indexes the others unchecked, so no row
    // may be shorter than the first. An empty list gives a 0-by-0 array.
    const std::size_t n = m == 0 ? 0 : rows[0].size();
    // The class comes from the part type and the complexity is passed separately:
    // std::complex<double> makes an array of the double class that is marked complex.
    matrix::array_ptr a(oxCreateNumericMatrix(m, n, matrix::detail::element_traits<P>::class_id,
                                              testsupport::Kind<T>::complexity));
    // One T is written per element, so a complex array has to hold each real part directly
    // followed by its imaginary part.
    T* data = static_cast<T*>(oxGetData(a.get()));
    for (std::size_t r = 0; r < m; ++r) {
        for (std::size_t c = 0; c < n; ++c) {
            // Storage runs down the columns: in a 2-by-3 array, row 1 and column 2 land at 1 + 2 *
            // 2 = 5, the last element.
            data[r + c * m] = rows[r][c];
        }
    }
    return a;
}

// A UTF-16 buffer that runs `onLine` after each line end it receives.
class LineWatcher : public std::basic_stringbuf<char16_t> {
  public:
    std::function<void(int)> onLine;

  protected:
    // Stores the whole chunk first and only then looks for line ends in it. A chunk with two line
    // ends therefore calls back twice, both times with all of its text already in the buffer. A
    // flag raised by the callback can take effect only when the printer next looks at it.
    std::streamsize xsputn(const char16_t* s, std::streamsize n) override {
        // The base's xsputn may call overflow for a unit it counts here.
        fInPut = true;
        const std::streamsize w = std::basic_stringbuf<char16_t>::xsputn(s, n);
        fInPut = false;
        for (std::streamsize i = 0; i < n; ++i) {
            if (s[i] == u'\n' && onLine) {
                onLine(++fLines);
            }
        }
        return w;
    }
    int_type overflow(int_type c) override {
        const int_type r = std::basic_stringbuf<char16_t>::overflow(c);
        if (c == u'\n' && onLine && !fInPut) {
            onLine(++fLines);
        }
        return r;
    }

  private:
    // Number handed to the callback, 1 for the first line end. It grows only while onLine is set,
    // because the increment is part of that call.
    int fLines = 0;
    bool fInPut = false;
};

// A UTF-16 stream over a string.
struct Sink {
    // Has to stay ahead of out, which is built on its address; members are destroyed in reverse
    // order, so the stream goes before the buffer it writes to.
    LineWatcher buffer;
    foundation::core::io::uostream out{&buffer};
    std::string text() const { return narrow(buffer.str()); }
};

// Options of one display with the defaults most tests want. Tests name just the fields they
// change, and designated initializers must follow the order of declaration: spacing, then width,
// then name.
struct Display {
    PrintFormat format = PrintFormatShort;
    FormatSpacing spacing = FormatSpacingCompact;
    std::size_t width = 80;
    const char* name = nullptr;
    std::function<void(int)> onLine = {};
};

// Prints with the process's own interrupt state and returns the text. If the printer throws, the
// text is lost with the local buffer, so tests that need the rows written before an interrupt keep
// a LineWatcher of their own.
std::string show(const oxArray* array, const Display& d = {}) {
    LineWatcher buffer;
    buffer.onLine = d.onLine;
    foundation::core::io::uostream out(&buffer);
    impl::ioPrintMatrix(out, d.name, array, d.format, d.spacing, utGetInterruptState(), d.width);
    return narrow(buffer.str());
}

TEST(PrintMatrix, WholeDisplayCompactAndLoose) {
    testsupport::ActiveVm vm;
    const auto a = rowsOf<double>({{1.5, 2, 3}, {4, 5, 6}});
    // Without a name the rows come alone, with no header line. Each short field takes 10
    // characters: four blanks and the six of 1.5000.
    EXPECT_EQ(show(a.get()),
              "    1.5000    2.0000    3.0000\n"
              "    4.0000    5.0000    6.0000\n");
    // The header comes from elsewhere: only its place is checked.
    const std::string loose = show(a.get(), {.spacing = FormatSpacingLoose, .name = "x"});
    const std::string head = "\nx =\n\n";
    const std::string rows =
        "    1.5000    2.0000    3.0000\n"
        "    4.0000    5.0000    6.0000\n\n";
    // Has to hold before the substr calls: with a shorter text, the subtraction below would wrap
    // around to a huge offset and substr would throw instead of giving a readable failure.
    ASSERT_GE(loose.size(), head.size() + rows.size());
    EXPECT_EQ(loose.substr(0, head.size()), head);
    EXPECT_EQ(loose.substr(loose.size() - rows.size()), rows);
    // A null locale argument only reads the current setting, so this checks what the display left
    // behind without changing it.
    EXPECT_STREQ(std::setlocale(LC_NUMERIC, nullptr), "C");
}

TEST(PrintMatrix, ColumnBlocksWithHeaders) {
    testsupport::ActiveVm vm;
    const auto a = rowsOf<double>({{1.5, 2, 3}, {4, 5, 6}});
    // Two fields of 10 characters fit in 25, so the third column gets a block of its own, whose
    // header turns to the singular.
    EXPECT_EQ(show(a.get(), {.width = 25}),
              "  Columns 1 through 2\n"
              "    1.5000    2.0000\n"
              "    4.0000    5.0000\n"
              "  Column 3\n"
              "    3.0000\n"
              "    6.0000\n");
    // Loose spacing puts a blank line after each header and after the rows of each block, the last
    // one included.
    EXPECT_EQ(show(a.get(), {.spacing = FormatSpacingLoose, .width = 25}),
              "  Columns 1 through 2\n\n"
              "    1.5000    2.0000\n"
              "    4.0000    5.0000\n\n"
              "  Column 3\n\n"
              "    3.0000\n"
              "    6.0000\n\n");
    // Width 0, 1 and 5: one column a block.
    for (std::size_t w : {0, 1, 5}) {
        // None of these widths holds a whole field of 10 characters, yet a block still takes one
        // column, so the display always moves on. The prefix compared is the 11 characters of the
        // first header with its line end.
        EXPECT_EQ(show(a.get(), {.width = w}).substr(0, 11), "  Column 1\n") << w;
    }
    // 20 columns at 80: seven a block.
    std::vector<std::vector<double>> wide(1, std::vector<double>(20, 0.5));
    // Eight fields of 10 would fill all 80 characters, but a row stays short of the full width, so
    // seven are expected. That splits the 20 columns into blocks of 7, 7 and 6, the last starting
    // at column 15.
    const std::string text = show(rowsOf<double>(wide).get());
    EXPECT_EQ(text.substr(0, 22), "  Columns 1 through 7\n");
    EXPECT_NE(text.find("  Columns 15 through 20\n"), std::string::npos);
}

// An integer column takes digit count + 3 characters (6 here, with the
// sign): of a width of 31, 30 hold five columns a block.
TEST(PrintMatrix, IntegerColumnBlocks) {
    testsupport::ActiveVm vm;
    const auto a = rowsOf<std::int32_t>({{1, 2, 3, 4, 5, 6, 7}, {-10, 20, 30, 40, 50, 60, 70}});
    // The second block keeps the six-character field although it holds no negative value: the
    // width is chosen once from the whole array, so it is the same in every block.
    EXPECT_EQ(show(a.get(), {.width = 31}),
              "  Columns 1 through 5\n"
              "     1     2     3     4     5\n"
              "   -10    20    30    40    50\n"
              "  Columns 6 through 7\n"
              "     6     7\n"
              "    60    70\n");
}

TEST(PrintMatrix, ScaleLineAndLoneScaledValues) {
    testsupport::ActiveVm vm;
    // The largest value sets a common factor of 10^3, written on a line of its own: 1000.5 becomes
    // 1.0005 and 2 becomes 0.0020.
    EXPECT_EQ(show(rowsOf<double>({{1000.5, 2}}).get()),
              "   1.0e+03 *\n"
              "    1.0005    0.0020\n");
    EXPECT_EQ(show(rowsOf<double>({{1000.5, 2}}).get(), {.spacing = FormatSpacingLoose}),
              "   1.0e+03 *\n\n"
              "    1.0005    0.0020\n\n");
    // A lone value gets no factor line. One that would need a factor carries its own exponent, 5.5
    // stays in fixed form, and a whole number such as 100000 is written out in full.
    EXPECT_EQ(show(rowsOf<double>({{12345.678}}).get()), "   1.2346e+04\n");
    EXPECT_EQ(show(rowsOf<double>({{5.5}}).get()), "    5.5000\n");
    EXPECT_EQ(show(rowsOf<double>({{100000}}).get()), "      100000\n");
    // 150.5: no scale in short, 10^2 in long.
    EXPECT_EQ(show(rowsOf<double>({{150.5, 1}}).get()), "  150.5000    1.0000\n");
    // The factor depends on the format as well as on the values: long divides by 100, so 150.5
    // becomes 1.505 and 1 becomes 0.01, each with 15 decimals.
    EXPECT_EQ(show(rowsOf<double>({{150.5, 1}}).get(), {.format = PrintFormatLong}),
              "   1.0e+02 *\n"
              "   1.505000000000000   0.010000000000000\n");
}

TEST(PrintMatrix, ElementKinds) {
    testsupport::ActiveVm vm;
    // Digits and sign are counted over the whole array, even when they come from different values:
    // two digits from 10, one place for the sign of -5 and three more make fields of six.
    EXPECT_EQ(show(rowsOf<std::int32_t>({{-5, 10}}).get()), "    -5    10\n");
    EXPECT_EQ(show(rowsOf<std::int8_t>({{-128}}).get()), "   -128\n");
    EXPECT_EQ(show(rowsOf<cd>({{cd(1, 2)}}).get()), "   1.0000 + 2.0000i\n");
    // The rational field is padded on the right too, so the trailing blanks are part of the
    // expected text.
    EXPECT_EQ(show(rowsOf<cd>({{cd(1, 2)}}).get(), {.format = PrintFormatRational}),
              "       1        +    2i      \n");
    // Negative zero loses its sign in both parts; otherwise the joining sign here would be a
    // minus.
    EXPECT_EQ(show(rowsOf<cd>({{cd(-0.0, -0.0)}}).get()), "   0.0000 + 0.0000i\n");
    // Bank format drops the imaginary parts, so 2 and -4 leave no trace in the text.
    EXPECT_EQ(show(rowsOf<cd>({{cd(1.5, 2), cd(3, -4)}}).get(), {.format = PrintFormatBank}),
              "          1.50          3.00\n");
    // The sign of the imaginary part becomes the joining operator and its magnitude is printed.
    // For -128 that magnitude is 128, which int8_t cannot hold, so it must not be negated within
    // the element type.
    EXPECT_EQ(show(rowsOf<std::complex<std::int8_t>>({{{1, -128}}}).get()), "      1 -    128i\n");
    // Hex gives two digits per byte of the integer type, here four for -1 and two for the 255
    // below; a logical value keeps its single digit.
    EXPECT_EQ(show(rowsOf<std::int16_t>({{-1}}).get(), {.format = PrintFormatHex}), "   ffff\n");
    EXPECT_EQ(show(rowsOf<std::uint8_t>({{255}}).get(), {.format = PrintFormatHex}), "   ff\n");
    EXPECT_EQ(show(rowsOf<bool>({{true, false}}).get(), {.format = PrintFormatHex}), "   1   0\n");
    // Each element is one character: plus, minus, or a blank for zero; NaN counts as plus and -Inf
    // as minus. The width of 2 splits nothing here, so three columns stay on one line without
    // headers.
    EXPECT_EQ(show(rowsOf<double>({{1, -2, 0}, {kNaN, 0, -kInf}}).get(),
                   {.format = PrintFormatPlus, .width = 2}),
              "+- \n+ -\n");
    // Infinity takes no part in choosing a scale: 0.25 is still printed in plain short form, with
    // Inf set to the right of an equal field.
    EXPECT_EQ(show(rowsOf<float>({{0.25f, std::numeric_limits<float>::infinity()}}).get()),
              "    0.2500       Inf\n");
}

TEST(PrintMatrix, LogicalStaysZeroAndOne) {
    testsupport::ActiveVm vm;
    getCmdWinSettings()->setUseTrueFalse(true);
    // The setting must not reach this display: logical values stay digits in fields of four
    // characters.
    EXPECT_EQ(show(rowsOf<bool>({{true, false}}).get()), "   1   0\n");
}

TEST(PrintMatrix, SparsePositionLines) {
    testsupport::ActiveVm vm;
    // The helper takes zero-based row, column and value, while the display counts from one: entry
    // {1, 2} is shown as (2,3).
    const auto s = sparse<double>(3, 3, {{1, 2, 2.5}});
    EXPECT_EQ(show(s.get()), "   (2,3)       2.5000\n");
    const auto t = sparse<double>(3, 3, {{0, 0, 1}, {2, 0, 2}, {1, 2, 3}});
    // Stored values come column by column, so (3,1) stands before (2,3). All three are whole
    // numbers, hence no decimals.
    EXPECT_EQ(show(t.get()),
              "   (1,1)        1\n"
              "   (3,1)        2\n"
              "   (2,3)        3\n");
    const auto wide = sparse<double>(10000, 3, {{9999, 2, 0.5}});
    EXPECT_EQ(show(wide.get()), "     (10000,3)             0.5000\n");
    // The space around a position follows the dimensions of the array, not the position printed:
    // (1,1) has 3 blanks before it in a 3-by-3 array and 18 in one of 100000 rows.
    const auto tall = sparse<double>(100000, 1, {{0, 0, 0.5}});
    EXPECT_EQ(show(tall.get()),
              std::string(18, ' ') + "(1,1)" + std::string(18, ' ') + "    0.5000\n");
    // Debug: m is the stored count, n is 1.
    const std::string debug = show(t.get(), {.format = PrintFormatDebug});
    EXPECT_NE(debug.find("\nm = 3\nn = 1\npr = "), std::string::npos);
}

// A rational too large for its field is "*" where the array has several
// columns, in full where it has one: a sparse array's stored values, shown as
// one column, follow its own columns, as the same dense array does.
TEST(PrintMatrix, SparseRationalsFollowTheDenseArray) {
    testsupport::ActiveVm vm;
    const std::string star = "       *       ";
    // 1e200 has no exact binary form, so the digits of the stored double are taken from to_string
    // and cut at the decimal point; a 1 followed by 200 zeros would not match.
    const std::string whole = std::to_string(1e200);  // the denominator's digits
    const std::string big = "1/" + whole.substr(0, whole.find('.'));
    struct Case {
        const char* what;
        matrix::array_ptr sparse;
        matrix::array_ptr dense;
        std::string sparseText;
        std::string denseText;
    };
    // The first case stores a single value and so prints a single column, yet gets the star
    // because the array itself has two columns. The last one stores two values in an array of one
    // column and shows the tiny one in full.
    const Case cases[] = {
        {"1x2, huge integer", sparse<double>(1, 2, {{0, 1, 1e200}}), rowsOf<double>({{0, 1e200}}),
         "   (1,2)   " + star + "\n", "       0       " + star + "\n"},
        {"1x2, tiny value", sparse<double>(1, 2, {{0, 0, 1e-200}, {0, 1, 0.5}}),
         rowsOf<double>({{1e-200, 0.5}}), "   (1,1)   " + star + "\n   (1,2)          1/2     \n",
         star + "       1/2     \n"},
        {"2x1, tiny value in full", sparse<double>(2, 1, {{0, 0, 0.5}, {1, 0, 1e-200}}),
         rowsOf<double>({{0.5}, {1e-200}}),
         "   (1,1)          1/2     \n   (2,1)          " + big + "\n",
         "       1/2     \n       " + big + "\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(show(c.sparse.get(), {.format = PrintFormatRational}), c.sparseText);
        EXPECT_EQ(show(c.dense.get(), {.format = PrintFormatRational}), c.denseText);
        // The row printer called on its own has to give the same text, so the choice between star
        // and full digits cannot rest on anything that ioPrintMatrix alone knows.
        Sink bare;
        ioPrintNumericDisplayOutput(
            bare.out, c.sparse.get(), PrintFormatRational,
            determineFormatTypeAndScaleOf(c.sparse.get(), PrintFormatRational, boost::none),
            utGetInterruptState());
        EXPECT_EQ(bare.text(), c.sparseText);
    }
}

TEST(PrintMatrix, EmptyArraysAndAllZeroSparse) {
    testsupport::ActiveVm vm;
    matrix::array_ptr zero(oxCreateNumericMatrix(0, 0, oxDOUBLE_CLASS, oxREAL));
    // A 0-by-0 double array is shown as a pair of brackets under its name; other empty shapes and
    // classes below get a header line in that place.
    EXPECT_EQ(show(zero.get(), {.name = "x"}), "x =\n     []\n");
    EXPECT_EQ(show(zero.get(), {.spacing = FormatSpacingLoose, .name = "x"}),
              "\nx =\n\n     []\n\n");
    // 0-by-3: name line and header (with the spacing) only.
    matrix::array_ptr rows0(oxCreateNumericMatrix(0, 3, oxDOUBLE_CLASS, oxREAL));
    const std::string e = show(rows0.get(), {.spacing = FormatSpacingLoose, .name = "x"});
    EXPECT_EQ(e.substr(0, 5), "\nx =\n");
    EXPECT_EQ(e.substr(e.size() - 2), "\n\n");
    matrix::array_ptr int0(oxCreateNumericMatrix(0, 0, oxINT8_CLASS, oxREAL));
    const std::string i = show(int0.get(), {.name = "x"});
    EXPECT_EQ(i.substr(0, 4), "x =\n");
    // Two line ends are the name line and one header line; the wording of the header is left open.
    EXPECT_EQ(std::count(i.begin(), i.end(), '\n'), 2);
    // Without a name there is no line to attach a header to, so an empty array writes nothing at
    // all. The same goes for the empty pages and the empty text below.
    EXPECT_EQ(show(int0.get()), "");
    matrix::array_ptr char0(oxCreateNumericMatrix(0, 0, oxDOUBLE_CLASS, oxREAL));
    const std::size_t dims[3] = {0, 0, 2};
    matrix::array_ptr pages0(oxCreateNumericArray(3, dims, oxDOUBLE_CLASS, oxREAL));
    EXPECT_EQ(show(pages0.get()), "");
    matrix::array_ptr text(oxCreateString(""));
    EXPECT_EQ(show(text.get()), "");
    // A sparse matrix without stored values.
    for (const auto& s : {sparse<double>(4, 5, {}), sparse<bool>(4, 5, {}), sparse<cd>(4, 5, {})}) {
        EXPECT_EQ(show(s.get()), "   All zero sparse matrix\n");
        EXPECT_EQ(show(s.get(), {.spacing = FormatSpacingLoose}), "   All zero sparse matrix\n\n");
    }
    // A sparse array with no rows counts as empty and not as all zero, so without a name it writes
    // nothing.
    EXPECT_EQ(show(sparse<double>(0, 5, {}).get()), "");
}

TEST(PrintMatrix, NullArrayAndEmptyArrayEntry) {
    testsupport::ActiveVm vm;
    // A null array is displayed like a 0-by-0 double one.
    EXPECT_EQ(show(nullptr, {.name = "x"}), "x =\n     []\n");
    Sink out;
    // Takes the locale of the environment, so that the numeric locale may differ from C when the
    // printer is entered.
    std::setlocale(LC_NUMERIC, "");
    impl::ioPrintEmptyArray(out.out, nullptr, nullptr, PrintFormatShort, FormatSpacingLoose,
                            utGetInterruptState(), 80);
    EXPECT_EQ(out.text(), "     []\n\n");
    matrix::array_ptr one(oxCreateDoubleScalar(1));
    Sink none;
    // Set again so that the final check covers this call too: for an array that is not empty the
    // function writes nothing, not even the name, but must still leave the C numeric locale
    // behind.
    std::setlocale(LC_NUMERIC, "");
    impl::ioPrintEmptyArray(none.out, "x", one.get(), PrintFormatShort, FormatSpacingLoose,
                            utGetInterruptState(), 80);
    EXPECT_EQ(none.text(), "");
    EXPECT_STREQ(std::setlocale(LC_NUMERIC, nullptr), "C");
}

TEST(PrintMatrix, NamesPagesAndDimensions) {
    testsupport::ActiveVm vm;
    const auto a = rowsOf<double>({{1}});
    EXPECT_EQ(show(a.get(), {.name = "x(:,:,2)"}), "x(:,:,2) =\n     1\n");
    const std::size_t dims[3] = {1, 1, 2};
    matrix::array_ptr pages(oxCreateNumericArray(3, dims, oxDOUBLE_CLASS, oxREAL));
    // With more than two dimensions no name line is written even though a name is given, and the
    // pages run on as further columns: 1-by-1-by-2 gives one row of two.
    EXPECT_EQ(show(pages.get(), {.name = "x"}), "     0     0\n");
}

TEST(PrintMatrix, DebugLinesThenShort) {
    testsupport::ActiveVm vm;
    const auto a = rowsOf<double>({{1.5, 2}, {3, 4}});
    LineWatcher buffer;
    foundation::core::io::uostream out(&buffer);
    impl::ioPrintMatrix(out, nullptr, a.get(), PrintFormatDebug, FormatSpacingCompact,
                        utGetInterruptState(), 80);
    char address[40];
    // The display writes addresses in hexadecimal without a 0x prefix, which is what %lx produces.
    std::snprintf(address, sizeof address, "%lx", reinterpret_cast<unsigned long>(a.get()));
    char data[40];
    std::snprintf(data, sizeof data, "%lx", reinterpret_cast<unsigned long>(oxGetData(a.get())));
    EXPECT_EQ(narrow(buffer.str()), std::string("\nStructure address = ") + address +
                                        "\nm = 2\nn = 2\npr = " + data +
                                        "\n\n"
                                        "    1.5000    2.0000\n"
                                        "    3.0000    4.0000\n");
    // The addresses are written in hexadecimal, so the stream has to be switched back; otherwise
    // integers the caller writes to it later would come out in hexadecimal.
    EXPECT_EQ(out.flags() & std::ios_base::basefield, std::ios_base::dec);
}

TEST(PrintMatrix, StopRequestEndsOnAWholeRow) {
    testsupport::ActiveVm vm;
    setStopPrintingFlag(true);  // left over: dropped
    std::vector<std::vector<double>> rows(6, {0.5, 1.5, 2.5});
    const auto a = rowsOf<double>(rows);
    // A width of 25 makes two blocks, so the stop has to end the walk over the blocks as well as
    // the rows of the current one.
    const std::string text =
        show(a.get(), {.spacing = FormatSpacingLoose, .width = 25, .onLine = [](int line) {
                           if (line == 4) {  // header, blank, two rows
                               setStopPrintingFlag(true);
                           }
                       }});
    // The block that was cut still gets its closing blank line, but neither its other four rows
    // nor the block for column 3 follow.
    EXPECT_EQ(text,
              "  Columns 1 through 2\n\n"
              "    0.5000    1.5000\n"
              "    0.5000    1.5000\n\n");
    // Sparse: the stop ends after a whole line.
    const auto s = sparse<double>(3, 3, {{0, 0, 1}, {2, 0, 2}, {1, 2, 3}});
    EXPECT_EQ(show(s.get(), {.onLine =
                                 [](int line) {
                                     if (line == 1) {
                                         setStopPrintingFlag(true);
                                     }
                                 }}),
              "   (1,1)        1\n");
}

TEST(PrintMatrix, InterruptLeavesWrittenRows) {
    testsupport::ActiveVm vm;
    std::vector<std::vector<double>> rows(4, {0.5});
    const auto a = rowsOf<double>(rows);
    std::string text;
    // Kept outside the call, because the rows written before the exception are read from it
    // afterwards.
    LineWatcher buffer;
    // The flag goes up once the second row is in the buffer. The display notices it before writing
    // the third, so two of the four rows remain.
    buffer.onLine = [](int line) {
        if (line == 2) {
            utSetInterruptPending(true);
        }
    };
    foundation::core::io::uostream out(&buffer);
    EXPECT_THROW(impl::ioPrintMatrix(out, nullptr, a.get(), PrintFormatShort, FormatSpacingCompact,
                                     utGetInterruptState(), 80),
                 utInterruptException);
    EXPECT_EQ(narrow(buffer.str()), "    0.5000\n    0.5000\n");
}

// The rows poll the state they are given, the process's own when none is
// given; an interrupt pending before the first row writes no row and is
// taken.
TEST(PrintMatrix, InterruptOfTheGivenState) {
    testsupport::ActiveVm vm;
    const auto a = rowsOf<double>({{0.5}, {1.5}});
    const auto own = std::make_shared<InterruptStateData>();
    const std::shared_ptr<InterruptStateData> none;
    struct Case {
        const char* name;
        // Both members below are references, so a case must be built from objects that outlive the
        // table; a temporary shared_ptr would not do here.
        const std::shared_ptr<InterruptStateData>& given;
        InterruptStateData& pending;
        bool throws;
    };
    const Case cases[] = {
        {"own state", own, *own, true},
        {"other state pending", own, *utGetInterruptState(), false},
        {"no state", none, *utGetInterruptState(), true},
    };
    for (const Case& c : cases) {
        c.pending.pending.store(true);
        Sink sink;
        bool thrown = false;
        try {
            impl::ioPrintMatrix(sink.out, nullptr, a.get(), PrintFormatShort,
                                FormatSpacingCompact, c.given, 80);
        } catch (const utInterruptException&) {
            thrown = true;
        }
        // A flag raised on a state that the display was not given must neither stop it nor be
        // cleared by it, as the second case shows.
        EXPECT_EQ(thrown, c.throws) << c.name;
        EXPECT_EQ(sink.text(), c.throws ? "" : "    0.5000\n    1.5000\n") << c.name;
        EXPECT_EQ(c.pending.pending.load(), !c.throws) << c.name;
        // The second case leaves the process's own flag raised; without this reset it would leak
        // into later displays.
        c.pending.pending.store(false);
    }
}

// Ratios are expanded many rows ahead of the row being written: a stop or
// an interrupt that comes between two rows of one expansion still leaves
// exactly the lines before it, in a single block and across blocks with
// headers, at the first, middle and last rows of an expansion.
TEST(PrintMatrix, RatioRowsStopAndInterruptBetweenRowsExpandedAhead) {
    testsupport::ActiveVm vm;
    std::mt19937_64 random(41);
    std::uniform_real_distribution<double> unit(-999.0, 999.0);
    // A rational field takes 15 characters, so five columns fit one block of 120 lines. Twelve
    // make blocks of 5, 5 and 2 columns, each with a header: 3 * 121 = 363 lines.
    for (const std::size_t columns : {std::size_t(5), std::size_t(12)}) {
        std::vector<std::vector<double>> rows(120, std::vector<double>(columns));
        for (auto& row : rows) {
            for (double& x : row) {
                x = unit(random);
            }
        }
        // Two values that give no ordinary ratio, placed in the 53rd and 54th rows, next to the
        // lines where several of the stops below fall.
        rows[52][1] = std::numeric_limits<double>::quiet_NaN();
        rows[53][0] = 1e300;
        const auto a = rowsOf<double>(rows);
        // The uncut display of the same array serves as the expected text, so the random values
        // themselves do not matter; each cut must be a prefix of it.
        const std::string full = show(a.get(), {.format = PrintFormatRational});
        // Cuts the full text after the given number of line ends. The count must not exceed the
        // lines there are: find would then return npos, and adding one would wrap the position
        // back to 0.
        const auto firstLines = [&](int count) {
            std::size_t end = 0;
            for (int i = 0; i < count; ++i) {
                end = full.find('\n', end) + 1;
            }
            return full.substr(0, end);
        };
        const auto lines = static_cast<int>(std::count(full.begin(), full.end(), '\n'));
        for (const int line : {1, 2, 50, 51, 52, 53, 119, 124, 125, 200, 300}) {
            // Nothing follows the last line, so a stop there could not be told from a full
            // display. With five columns this skips 124 and above; with twelve every entry is
            // used.
            if (line >= lines) {
                continue;
            }
            const std::string stopped = show(a.get(), {.format = PrintFormatRational,
                                                       .onLine = [line](int written) {
                                                           if (written == line) {
                                                               setStopPrintingFlag(true);
                                                           }
                                                       }});
            EXPECT_EQ(stopped, firstLines(line)) << columns << " " << line;
            // Lowered before the next display, so that only the interrupt can be what ends it.
            setStopPrintingFlag(false);

            LineWatcher buffer;
            buffer.onLine = [line](int written) {
                if (written == line) {
                    utSetInterruptPending(true);
                }
            };
            foundation::core::io::uostream out(&buffer);
            EXPECT_THROW(impl::ioPrintMatrix(out, nullptr, a.get(), PrintFormatRational,
                                             FormatSpacingCompact, utGetInterruptState(), 80),
                         utInterruptException)
                << columns << " " << line;
            EXPECT_EQ(narrow(buffer.str()), firstLines(line)) << columns << " " << line;
        }
    }
}

TEST(PrintMatrix, RefusedClasses) {
    testsupport::ActiveVm vm;
    // Text with characters in it is refused, while the empty string in the earlier test is
    // accepted and writes nothing.
    matrix::array_ptr text = matrix::create(std::string_view("ab"));
    matrix::array_ptr cell(oxCreateCellMatrix(1, 1));
    for (const oxArray* refused : {text.get(), cell.get()}) {
        EXPECT_THROW(show(refused), std::invalid_argument);
    }
}

TEST(PrintMatrix, InvalidFormatFailsBeforeTheRows) {
    testsupport::ActiveVm vm;
    const auto a = rowsOf<double>({{1.5, 2}});
    Sink sink;
    EXPECT_THROW(impl::ioPrintMatrix(sink.out, nullptr, a.get(), static_cast<PrintFormat>(99),
                                     FormatSpacingCompact, utGetInterruptState(), 80),
                 std::logic_error);
    // The sink outlives the exception, so the empty text proves that the format was rejected
    // before the first character was written.
    EXPECT_EQ(sink.text(), "");
}

TEST(NumericDisplayOutput, BareRows) {
    testsupport::ActiveVm vm;
    const auto a = rowsOf<double>({{1.5, 2, 3}, {4, 5, 6}});
    // The row printer does not choose a format itself: the caller works out type and scale first
    // and passes them in. The same result is used again for the array without columns below.
    const FormatTypeAndScale d =
        determineFormatTypeAndScaleOf(a.get(), PrintFormatShort, boost::none);
    Sink out;
    ioPrintNumericDisplayOutput(out.out, a.get(), PrintFormatShort, d, utGetInterruptState());
    EXPECT_EQ(out.text(),
              "    1.5000    2.0000    3.0000\n"
              "    4.0000    5.0000    6.0000\n");
    // n = 0 with m > 0: empty lines; m = 0: nothing.
    matrix::array_ptr noColumns(oxCreateNumericMatrix(2, 0, oxDOUBLE_CLASS, oxREAL));
    Sink lines;
    ioPrintNumericDisplayOutput(lines.out, noColumns.get(), PrintFormatShort, d,
                                utGetInterruptState());
    EXPECT_EQ(lines.text(), "\n\n");
    const auto s = sparse<double>(3, 3, {{1, 2, 2.5}});
    Sink sp;
    ioPrintNumericDisplayOutput(
        sp.out, s.get(), PrintFormatShort,
        determineFormatTypeAndScaleOf(s.get(), PrintFormatShort, boost::none),
        utGetInterruptState());
    EXPECT_EQ(sp.text(), "   (2,3)       2.5000\n");
    // The has-negative flag widens integer fields by one.
    const auto i8 = rowsOf<std::int8_t>({{5, 7}});
    FormatTypeAndScale neg = determineFormatTypeAndScaleOf(i8.get(), PrintFormatShort, boost::none);
    neg.hasNegative = true;
    Sink wider;
    ioPrintNumericDisplayOutput(wider.out, i8.get(), PrintFormatShort, neg, utGetInterruptState());
    // One digit and three more make a field of 4; the flag raises it to 5 although neither 5 nor 7
    // is negative.
    EXPECT_EQ(wider.text(), "    5    7\n");
}

TEST(NumericDisplayOutput, StopWritesNothingMore) {
    testsupport::ActiveVm vm;
    std::vector<std::vector<double>> rows(3, {0.5});
    const auto a = rowsOf<double>(rows);
    LineWatcher buffer;
    // Raises the flag after any line, so the first row is already the last one written.
    buffer.onLine = [](int) { setStopPrintingFlag(true); };
    foundation::core::io::uostream out(&buffer);
    GetNumericDisplayOutput f{out, PrintFormatShort,
                              determineFormatTypeAndScaleOf(a.get(), PrintFormatShort, boost::none),
                              utGetInterruptState()};
    // False reports that the visit was cut short; the row already written stays in the buffer.
    EXPECT_FALSE(visitNumericArray(a.get(), f));
    EXPECT_EQ(narrow(buffer.str()), "    0.5000\n");
}

TEST(ColumnHeaders, TextsAndRetry) {
    testsupport::ActiveVm vm;
    EXPECT_EQ(formatColumnHeader(7), u"Column 7");
    EXPECT_EQ(formatColumnsHeader(1, 6), u"Columns 1 through 6");
    // Numbers carry no digit grouping. ICU would by default write 12345 with a comma in English
    // text, so the header has to turn that off.
    EXPECT_EQ(formatColumnsHeader(12345, 123456), u"Columns 12345 through 123456");
    // A pattern ICU rejects keeps no formatter: every call raises the
    // internal error until a build succeeds.
    static int calls = 0;
    // Hands out a pattern with an unclosed brace on the first two calls and a valid one from the
    // third on. The same lambda is passed each time, and the counter shows how often it was asked.
    const auto source = [] { return ++calls < 3 ? std::u16string(u"Col {0") : u"Col {0}"; };
    using Internal = foundation::core::except::IInternalException;
    EXPECT_THROW(header_detail::headerFormatter(source), Internal);
    EXPECT_THROW(header_detail::headerFormatter(source), Internal);
    const std::int64_t seven = 7;
    EXPECT_EQ(
        header_detail::applyHeaderFormatter(header_detail::headerFormatter(source), &seven, 1),
        u"Col 7");
    EXPECT_EQ(calls, 3);
    header_detail::headerFormatter(source);
    // Once built, the formatter is kept: the fourth request does not ask the source again, so the
    // count stays at 3.
    EXPECT_EQ(calls, 3);
}

}  // namespace
