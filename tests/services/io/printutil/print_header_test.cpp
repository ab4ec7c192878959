// The header line above a displayed array: which message (or none, or the
// class text alone) each class, storage and shape gets, with which texts,
// and the whole lines the English catalog makes of them.

#include <services/io/printutil/print_header.hpp>

#include <complex>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <fl/i18n/convert.hpp>

#include "services/io/printutil/print_header_detail.hpp"
#include "support/vm.hpp"
#include "tests/services/io/printutil/printutil_support.hpp"

namespace {

using namespace printutil_test;
using services::io::impl::HeaderChoice;
using C = std::complex<double>;
using CF = std::complex<float>;

// One case of the table. The array comes from a factory rather than being stored ready made, so
// check can set the link mode and the host's size answer first and build the array after that.
struct Row {
    const char* what;
    std::function<array_ptr()> make;
    // Feeds the expected class text as well as the mode: a true value makes "@" stand for the bold
    // help link, a false one for the bare class name.
    bool hot;
    // "" for no header, "C" for the class text alone, else the key.
    std::string key;
    // Compared in order and in number with the message's arguments. An entry is replaced when the
    // whole of it equals "@"; an "@" inside a longer text would stay as it is.
    std::vector<std::u16string> args;  // with "@" standing for the class text
    // Empty means that no nonzero count may accompany the header, which is also the right answer
    // for a sparse matrix with nothing stored and for a sparse scalar with one stored.
    std::string suffixKey = "";
    std::u16string suffixCount = u"";
    // Empty leaves the host without an answer, so the object's own dimensions decide. A filled
    // vector replaces them: a 3x3 object that reports {1, 1} is treated as a scalar.
    std::vector<double> reportedSize = {};  // the host's size function's answer
};

// std::get throws if the argument holds another alternative than UTF-16 text, so an argument
// passed as a number fails the test instead of being converted quietly.
std::u16string argText(const resource_core::MsgArg& a) {
    return std::get<std::u16string>(a);
}

// Runs one row: set up the modes, build the array, let chooseHeader decide, then compare by kind
// of answer. The ASSERT macros return from this function alone, so a failed row does not stop the
// rows after it.
void check(const Row& r) {
    SCOPED_TRACE(r.what);
    // Lives to the end of the function, so its destructor turns the links off again on each way
    // out, including the early returns and a failed ASSERT.
    HotLinks links(r.hot);
    if (r.reportedSize.empty()) {
        // reported() is a static shared by the whole process. Without this reset a row would
        // inherit the size set by an earlier one, such as the {1, 1} of the last row.
        reported() = nullptr;
    } else {
        reportSize(r.reportedSize);
    }
    const array_ptr a = r.make();
    ASSERT_TRUE(a);
    const HeaderChoice choice = services::io::impl::chooseHeader(a.get());
    // Taken from the array itself and not from the row, so the expected text follows the class: an
    // object made as "Foo" gives "Foo", an int8 array gives "int8".
    const std::u16string className = fl::i18n::to_ustring(oxGetClassName(a.get()));
    const std::u16string classText = r.hot ? link(className) : className;
    if (r.key.empty()) {
        EXPECT_EQ(choice.kind, HeaderChoice::None);
        return;
    }
    if (r.key == "C") {
        // For "C" the message is not looked at: the class text is carried by the choice itself,
        // already wrapped in its link when links are on.
        ASSERT_EQ(choice.kind, HeaderChoice::ClassAlone);
        EXPECT_EQ(choice.classText, classText);
        return;
    }
    // Has to stop the row when it fails, since the lines below dereference choice.message, which
    // is filled for this kind of answer.
    ASSERT_EQ(choice.kind, HeaderChoice::Message);
    EXPECT_EQ(choice.message->component(), "ORVANE:services:printmat");
    EXPECT_EQ(choice.message->key(), r.key);
    std::vector<std::u16string> args;
    for (const auto& arg : choice.message->args()) {
        args.push_back(argText(arg));
    }
    // A copy, because the row is const and the placeholder is filled in here. With links off,
    // {"2x3", "@"} for an int8 array becomes {"2x3", "int8"}.
    std::vector<std::u16string> expected = r.args;
    for (auto& e : expected) {
        if (e == u"@") {
            e = classText;
        }
    }
    EXPECT_EQ(args, expected);
    if (r.suffixKey.empty()) {
        EXPECT_FALSE(choice.nonzeros);
    } else {
        // Asserted before the dereference below, just as the argument count is asserted before
        // element 0 is read.
        ASSERT_TRUE(choice.nonzeros);
        EXPECT_EQ(choice.nonzeros->key(), r.suffixKey);
        ASSERT_EQ(choice.nonzeros->args().size(), 1u);
        EXPECT_EQ(argText(choice.nonzeros->args()[0]), r.suffixCount);
    }
}

// Returns a factory, not a matrix. The sizes are captured by value because the parameters are gone
// by the time check calls it. T picks the kind: double and float numeric, bool logical,
// std::complex complex.
template <class T>
std::function<array_ptr()> sp(std::size_t m, std::size_t n, std::size_t stored) {
    return [=] { return sparseOnes<T>(m, n, stored); };
}
// The dimension vector is copied into the closure, so the factory stays valid after the braced
// list in the table has gone, and each call builds a fresh array. The defaults give a real double.
std::function<array_ptr()> num(std::vector<std::size_t> d, oxClassID id = oxDOUBLE_CLASS,
                               oxComplexity c = oxREAL) {
    return [=] { return numeric(d, id, c); };
}

// Terminal mode: the size texts join with "x".
TEST(PrintutilHeader, DecisionTableForEveryClassStorageAndShape) {
    // Must come before the first size text is made: the times character is fixed at its first use
    // in the process, and the expected texts below are written with "x".
    useDesktop(false);
    // Installed once for the whole table. The installed function looks up reported() at each call,
    // so check can change the answer from row to row without installing it again.
    installSizeFunction();
    // Keeps a machine running while the rows are checked. Without one the class text would be the
    // class id's name and never a link, and the rows with links on would fail.
    testsupport::ActiveVm vm;
    // Points that are easy to miss: a real double has no header as 0x0 but has one as 1x0. Four
    // dimensions are spelled out ("2x3x4x5"), five become "5-D". The reported size {2, 0, 1, 1, 3}
    // therefore reads "5-D" and takes the key Array despite its zero. Links off changes the key to
    // its NoHyperlink twin for the sparse and the empty complex rows, while a full int8 2x3 keeps
    // the key Matrix.
    const std::vector<Row> rows = {
        {"double 2x3", num({2, 3}), true, ""},
        {"complex double 2x3", num({2, 3}, oxDOUBLE_CLASS, oxCOMPLEX), true, ""},
        {"double 1x1", num({1, 1}), true, ""},
        {"double 0x0", num({0, 0}), true, ""},
        {"double 1x0", num({1, 0}), true, "EmptyRowVector", {u"1x0", u"@"}},
        {"double 0x1", num({0, 1}), true, "EmptyColumnVector", {u"0x1", u"@"}},
        {"double 0x3", num({0, 3}), true, "EmptyMatrix", {u"0x3", u"@"}},
        {"double 0x0x0", num({0, 0, 0}), true, "EmptyArray", {u"0x0x0", u"@"}},
        {"complex double 0x0",
         num({0, 0}, oxDOUBLE_CLASS, oxCOMPLEX),
         true,
         "EmptyComplexMatrix",
         {u"0x0", u"@"}},
        {"complex double 0x0, no links",
         num({0, 0}, oxDOUBLE_CLASS, oxCOMPLEX),
         false,
         "EmptyComplexMatrixNoHyperlink",
         {u"0x0", u"@"}},
        {"complex single 1x0, no links",
         num({1, 0}, oxSINGLE_CLASS, oxCOMPLEX),
         false,
         "EmptyComplexRowVectorNoHyperlink",
         {u"1x0", u"@"}},
        {"complex int16 0x1",
         num({0, 1}, oxINT16_CLASS, oxCOMPLEX),
         true,
         "EmptyComplexColumnVector",
         {u"0x1", u"@"}},
        {"complex int16 0x2x2",
         num({0, 2, 2}, oxINT16_CLASS, oxCOMPLEX),
         true,
         "EmptyComplexArray",
         {u"0x2x2", u"@"}},
        {"int8 0x0", num({0, 0}, oxINT8_CLASS), true, "EmptyMatrix", {u"0x0", u"@"}},
        {"single 1x0", num({1, 0}, oxSINGLE_CLASS), true, "EmptyRowVector", {u"1x0", u"@"}},
        {"int8 1x1", num({1, 1}, oxINT8_CLASS), true, "C"},
        {"complex int8 1x1", num({1, 1}, oxINT8_CLASS, oxCOMPLEX), true, "C"},
        {"uint16 1x5", num({1, 5}, oxUINT16_CLASS), true, "RowVector", {u"1x5", u"@"}},
        {"uint16 5x1", num({5, 1}, oxUINT16_CLASS), true, "ColumnVector", {u"5x1", u"@"}},
        {"uint16 2x3", num({2, 3}, oxUINT16_CLASS), true, "Matrix", {u"2x3", u"@"}},
        {"uint16 2x3x4", num({2, 3, 4}, oxUINT16_CLASS), true, "Array", {u"2x3x4", u"@"}},
        {"int8 1x2x3x4x5", num({1, 2, 3, 4, 5}, oxINT8_CLASS), true, "Array", {u"5-D", u"@"}},
        {"int8 2x3x4x5", num({2, 3, 4, 5}, oxINT8_CLASS), true, "Array", {u"2x3x4x5", u"@"}},
        {"complex single 2x3",
         num({2, 3}, oxSINGLE_CLASS, oxCOMPLEX),
         true,
         "Matrix",
         {u"2x3", u"@"}},
        {"int8 2x3, no links", num({2, 3}, oxINT8_CLASS), false, "Matrix", {u"2x3", u"@"}},
        {"logical 1x1", num({1, 1}, oxLOGICAL_CLASS), true, "C"},
        {"logical 1x5", num({1, 5}, oxLOGICAL_CLASS), true, "Array", {u"1x5", u"@"}},
        {"logical 0x3", num({0, 3}, oxLOGICAL_CLASS), true, "EmptyArray", {u"0x3", u"@"}},
        {"char 1x1",
         [] {
             return chars({1, 1});
         },
         true, ""},
        {"char 1x5",
         [] {
             // A char row goes without a header like a single char does, whereas the 5x1 column
             // below gets one.
             return chars({1, 5});
         },
         true, ""},
        {"char 5x1",
         [] {
             return chars({5, 1});
         },
         true,
         "Array",
         {u"5x1", u"@"}},
        {"char 2x3",
         [] {
             return chars({2, 3});
         },
         true,
         "Array",
         {u"2x3", u"@"}},
        {"char 1x2x3",
         [] {
             return chars({1, 2, 3});
         },
         true,
         "Array",
         {u"1x2x3", u"@"}},
        {"char 0x0",
         [] {
             // Unlike a real double 0x0, which has no header, an empty char gets one, and its key
             // is EmptyArray where an int8 0x0 has EmptyMatrix.
             return chars({0, 0});
         },
         true,
         "EmptyArray",
         {u"0x0", u"@"}},
        {"cell 1x1",
         [] {
             // A single cell still shows its size. It does not fall back to the class text alone,
             // as a 1x1 struct does.
             return cells({1, 1});
         },
         true,
         "Array",
         {u"1x1", u"@"}},
        {"cell 0x0",
         [] {
             return cells({0, 0});
         },
         true,
         "EmptyArray",
         {u"0x0", u"@"}},
        {"struct 1x1",
         [] {
             return structs({1, 1});
         },
         true, "C"},
        {"struct 2x2",
         [] {
             return structs({2, 2});
         },
         true,
         "Array",
         {u"2x2", u"@"}},
        {"function handle", [] { return matrix::from_orvane(oxCreateFunctionHandle("sin")); }, true,
         "C"},
        {"sparse double 3x3, none stored",
         sp<double>(3, 3, 0),
         true,
         "SparseNumericMatrix",
         {u"3x3", u"@"}},
        {"sparse double 3x3, one stored",
         sp<double>(3, 3, 1),
         true,
         "SparseNumericMatrix",
         {u"3x3", u"@"},
         "OneNonzero",
         u"1"},
        {"sparse double 3x3, five stored",
         sp<double>(3, 3, 5),
         true,
         "SparseNumericMatrix",
         {u"3x3", u"@"},
         "PluralNonzeros",
         u"5"},
        {"sparse double 1x1, stored", sp<double>(1, 1, 1), true, "SparseNumericScalar", {u"@"}},
        {"sparse double 1x4, no links",
         sp<double>(1, 4, 2),
         false,
         "SparseNumericRowVectorNoHyperlink",
         {u"1x4", u"@"},
         "PluralNonzeros",
         u"2"},
        {"sparse single 4x1",
         sp<float>(4, 1, 1),
         true,
         "SparseNumericColumnVector",
         {u"4x1", u"@"},
         "OneNonzero",
         u"1"},
        {"sparse double 0x0", sp<double>(0, 0, 0), true, "EmptySparseMatrix", {u"0x0", u"@"}},
        {"sparse double 1x0", sp<double>(1, 0, 0), true, "EmptySparseRowVector", {u"1x0", u"@"}},
        {"sparse double 0x1, no links",
         sp<double>(0, 1, 0),
         false,
         "EmptySparseColumnVectorNoHyperlink",
         {u"0x1", u"@"}},
        {"sparse logical 3x3",
         sp<bool>(3, 3, 2),
         true,
         "SparseLogicalVector",
         {u"3x3", u"@"},
         "PluralNonzeros",
         u"2"},
        {"sparse logical 1x4, no links",
         sp<bool>(1, 4, 1),
         false,
         "SparseLogicalVectorNoHyperlink",
         {u"1x4", u"@"},
         "OneNonzero",
         u"1"},
        {"sparse logical 1x1", sp<bool>(1, 1, 1), true, "SparseLogicalScalar", {u"@"}},
        {"sparse logical 0x3", sp<bool>(0, 3, 0), true, "EmptySparseArray", {u"0x3", u"@"}},
        {"sparse logical 0x0, no links",
         sp<bool>(0, 0, 0),
         false,
         "EmptySparseArrayNoHyperlink",
         {u"0x0", u"@"}},
        {"sparse complex 0x0", sp<C>(0, 0, 0), true, "EmptySparseComplexMatrix", {u"0x0", u"@"}},
        {"sparse complex 1x0, no links",
         sp<C>(1, 0, 0),
         false,
         "EmptySparseComplexRowVectorNoHyperlink",
         {u"1x0", u"@"}},
        {"sparse complex single 0x1",
         sp<CF>(0, 1, 0),
         true,
         "EmptySparseComplexColumnVector",
         {u"0x1", u"@"}},
        {"sparse complex 1x1", sp<C>(1, 1, 1), true, "SparseComplexScalar", {u"@"}},
        {"sparse complex 1x3",
         sp<C>(1, 3, 3),
         true,
         "SparseComplexRowVector",
         {u"1x3", u"@"},
         "PluralNonzeros",
         u"3"},
        {"sparse complex 3x1, no links",
         sp<C>(3, 1, 0),
         false,
         "SparseComplexColumnVectorNoHyperlink",
         {u"3x1", u"@"}},
        {"sparse complex single 2x2",
         sp<CF>(2, 2, 1),
         true,
         "SparseComplexMatrix",
         {u"2x2", u"@"},
         "OneNonzero",
         u"1"},
        {"object 1x1", [] { return object("Foo"); }, true, "C"},
        {"object 0x3",
         [] {
             // No size is reported for this row, so the zero that makes it empty comes from the
             // object's own dimensions.
             return object("Foo", {0, 3});
         },
         true,
         "EmptyArray",
         {u"0x3", u"@"}},
        {"object 2x2",
         [] {
             return object("Foo", {2, 2});
         },
         true,
         "Array",
         {u"2x2", u"@"}},
        {"opaque 1x1",
         [] {
             // A single opaque value is treated like a single object: the class text stands alone.
             return object("Handle", {1, 1}, oxOPAQUE_CLASS);
         },
         true, "C"},
        {"string scalar",
         [] {
             // A single string has no header, in the same way as a single char.
             return matrix::detail::do_create_string_array({1, 1}, {std::u16string(u"s")});
         },
         true, ""},
        {"object reporting five entries, one 0",
         [] { return object("Foo"); },
         true,
         "Array",
         {u"5-D", u"@"},
         "",
         u"",
         {2, 0, 1, 1, 3}},
        {"object reporting 0x3",
         [] { return object("Foo"); },
         true,
         "EmptyArray",
         {u"0x3", u"@"},
         "",
         u"",
         {0, 3}},
        {"object reporting 2x3",
         [] { return object("Foo"); },
         true,
         "Array",
         {u"2x3", u"@"},
         "",
         u"",
         {2, 3}},
        {"object 3x3 reporting 1x1",
         [] {
             // The host's answer wins over the object's own dimensions: 3x3 by itself would give
             // the key Array, the reported {1, 1} gives the class text alone.
             return object("Foo", {3, 3});
         },
         true,
         "C",
         {},
         "",
         u"",
         {1, 1}},
    };
    for (const Row& r : rows) {
        check(r);
    }
}

// The false answer tells the caller that nothing was printed, so the stream has to stay untouched
// as well.
TEST(PrintutilHeader, NoHeaderWritesNothingAndAnswersFalse) {
    useDesktop(false);
    Capture out;
    // The temporary array lives until the end of the full expression, which keeps the raw pointer
    // from get() valid throughout the call.
    EXPECT_FALSE(services::io::impl::ioPrintHeaderIfApplicable(out.stream(), numeric({2, 3}).get(),
                                                               services::io::PrintFormatShort));
    EXPECT_EQ(out.text(), u"");
}

// Whole lines of the English catalog, on the terminal.
TEST(PrintutilHeader, EnglishLinesOnTheTerminal) {
    useDesktop(false);
    // Needed for the lines with links further down, since the class text is not a link while no
    // machine runs.
    testsupport::ActiveVm vm;
    // Prints one header into a fresh stream and returns the text, with the links turned off again
    // afterwards. The check inside is an EXPECT because an ASSERT cannot be used in a function
    // that returns a value.
    const auto line = [](const array_ptr& a, bool hot,
                         services::io::PrintFormat f = services::io::PrintFormatShort) {
        HotLinks links(hot);
        Capture out;
        EXPECT_TRUE(services::io::impl::ioPrintHeaderIfApplicable(out.stream(), a.get(), f));
        return out.text();
    };
    EXPECT_EQ(line(numeric({2, 3}, oxINT8_CLASS), false), u"  2x3 int8 matrix\n");
    // The long format gives the same line as the short one, so the number format leaves this
    // header alone.
    EXPECT_EQ(line(numeric({2, 3}, oxINT8_CLASS), false, services::io::PrintFormatLong),
              u"  2x3 int8 matrix\n");
    EXPECT_EQ(line(numeric({1, 0}), false), u"  1x0 empty double row vector\n");
    // The class text alone is still indented by two spaces and ended by a newline, although it
    // comes from no message with a size.
    EXPECT_EQ(line(numeric({1, 1}, oxINT8_CLASS), false), u"  int8\n");
    EXPECT_EQ(line(numeric({1, 1}, oxINT8_CLASS), true), u"  " + link(u"int8") + u"\n");
    EXPECT_EQ(line(sparseOnes<double>(3, 3, 1), false),
              u"  3x3 sparse double matrix (1 nonzero)\n");
    // One element is stored, yet a sparse scalar shows neither its size nor a count.
    EXPECT_EQ(line(sparseOnes<double>(1, 1, 1), false), u"  sparse double\n");
    EXPECT_EQ(line(sparseOnes<std::complex<double>>(2, 2, 4), false),
              u"  2x2 sparse complex double matrix (4 nonzeros)\n");
    EXPECT_EQ(line(numeric({0, 0}, oxDOUBLE_CLASS, oxCOMPLEX), false),
              u"  0x0 empty complex double matrix\n");
    // With links on, the word "sparse" is a help link of its own beside the one for the class. The
    // sentence says "array" for a sparse logical, although the key is SparseLogicalVector.
    EXPECT_EQ(
        line(sparseOnes<bool>(1, 3, 2), true),
        u"  1x3 <a href=\"orvane:helpPopup('sparse')\" style=\"font-weight:bold\">sparse</a> " +
            link(u"logical") + u" array (2 nonzeros)\n");
    EXPECT_EQ(line(numeric({0, 0, 0}, oxDOUBLE_CLASS, oxCOMPLEX), true),
              u"  0x0x0 empty <a href=\"orvane:helpPopup('complex')\" "
              u"style=\"font-weight:bold\">complex</a> " +
                  link(u"double") + u" array\n");
    EXPECT_EQ(line(cells({2, 3}), false), u"  2x3 cell array\n");
}

// Lines of every length around the one-write bound, and far past it, come
// out whole: two spaces, the text, one newline.
TEST(PrintutilHeader, LongLinesComeOutWhole) {
    useDesktop(false);
    installSizeFunction();
    // Clears an answer that an earlier test in the same process may have left behind; the "2x2"
    // expected below has to come from the object itself.
    reported() = nullptr;
    testsupport::ActiveVm vm;
    // The line is 13 characters longer than the name: 6 for the indented "2x2 " and 7 for " array"
    // with its newline. Names of 242, 243 and 244 thus give lines of 255, 256 and 257 characters,
    // and 5000 gives 5013.
    for (const std::size_t length : {1u, 238u, 242u, 243u, 244u, 245u, 250u, 260u, 5000u}) {
        SCOPED_TRACE(length);
        const std::string name(length, 'Q');
        Capture out;
        EXPECT_TRUE(services::io::impl::ioPrintHeaderIfApplicable(
            out.stream(), object(name.c_str(), {2, 2}).get(), services::io::PrintFormatShort));
        EXPECT_EQ(out.text(), u"  2x2 " + std::u16string(length, u'Q') + u" array\n");
    }
}

// Without a machine the class text is the class id's name, never a link.
TEST(PrintutilHeader, WithoutAMachineTheClassIdNamesTheClass) {
    useDesktop(false);
    // Links are on, so the plain "object" expected below can come from nothing but the missing
    // machine.
    HotLinks links(true);
    Capture out;
    EXPECT_TRUE(services::io::impl::ioPrintHeaderIfApplicable(
        out.stream(), object("Foo", {2, 2}).get(), services::io::PrintFormatShort));
    EXPECT_EQ(out.text(), u"  2x2 object array\n");
}

TEST(PrintutilHeader, DesktopSizeTextsUseTheMultiplicationSign) {
    // Takes effect only if no size text was made earlier in the process. Once the times character
    // has been fixed as "x" this call no longer changes it.
    useDesktop(true);
    Capture out;
    EXPECT_TRUE(services::io::impl::ioPrintHeaderIfApplicable(
        out.stream(), numeric({2, 3, 4}, oxUINT8_CLASS).get(), services::io::PrintFormatShort));
    // The sign stands between each pair of sizes. No machine runs here, so "uint8" is the class
    // id's name.
    EXPECT_EQ(out.text(), u"  2\u00D73\u00D74 uint8 array\n");
}

// Compact spacing writes the name line alone, loose spacing puts a blank line before and after it,
// and an empty name writes nothing, not even the blank lines.
TEST(PrintutilHeader, VariableNameLine) {
    Capture compact, loose, empty, wide;
    printVariableName(compact.stream(), "x", services::io::FormatSpacingCompact);
    printVariableName(loose.stream(), "x", services::io::FormatSpacingLoose);
    printVariableName(empty.stream(), "", services::io::FormatSpacingLoose);
    // The name goes in as UTF-8 and comes out as UTF-16: C3 B6 becomes U+00F6, C3 9F becomes
    // U+00DF, E2 82 AC becomes U+20AC. The literal is split after \x9F because the "e" that
    // follows is a hex digit and would otherwise be read as part of the escape.
    printVariableName(wide.stream(),
                      "gr\xC3\xB6\xC3\x9F"
                      "e\xE2\x82\xAC",
                      services::io::FormatSpacingCompact);
    EXPECT_EQ(compact.text(), u"x =\n");
    EXPECT_EQ(loose.text(), u"\nx =\n\n");
    EXPECT_EQ(empty.text(), u"");
    EXPECT_EQ(wide.text(), u"gr\u00F6\u00DFe\u20AC =\n");
    Capture bad;
    // The value 3 is refused before the first character is written, which the empty text on the
    // last line confirms.
    EXPECT_THROW(printVariableName(bad.stream(), "x", static_cast<services::io::FormatSpacing>(3)),
                 std::invalid_argument);
    EXPECT_EQ(bad.text(), u"");
}

}  // namespace
