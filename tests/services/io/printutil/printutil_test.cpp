// The small display services: delimiters, class names, column widths, the
// text contract, the array-name callback, the reading-keyboard flag and the
// size of class objects.

#include <services/io/printutil/printutil.hpp>

#include <complex>
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <services/io/text/hotlinks.hpp>
#include <services/io/printutil/container_display_contract.hpp>
#include <services/io/printutil/print_header.hpp>

#include "support/vm.hpp"
#include "tests/services/io/printutil/printutil_support.hpp"

namespace {

using namespace printutil_test;
using services::io::impl::callOrvaneSizeFcn;
using services::io::impl::isOrvaneObjectScalar;

// Copies the numbers out, so the result outlives a temporary array passed in. The two checks do
// not stop the test; they also hold each size answer to being a real double, whatever the host
// returned.
std::vector<double> valuesOf(const array_ptr& a) {
    EXPECT_EQ(oxGetClassID(a.get()), oxDOUBLE_CLASS);
    EXPECT_FALSE(oxIsComplex(a.get()));
    const double* d = oxGetDoubles(a.get());
    return std::vector<double>(d, d + oxGetNumberOfElements(a.get()));
}

TEST(PrintutilUtilities, CellDelimitersAndCharContract) {
    EXPECT_EQ(getCellDisplayDelimiters(true), std::make_pair(u'{', u'}'));
    EXPECT_EQ(getCellDisplayDelimiters(false), std::make_pair(u'[', u']'));
    // The argument may change fitToWidth and nothing else: the quotes, their place inside the
    // width and the truncation are the same for both values.
    for (bool fit : {false, true}) {
        const io::DisplayContract c = getNonScalarCharDisplayContract(fit);
        EXPECT_TRUE(c.delimitersInWidth);
        EXPECT_EQ(std::u16string(c.openingDelimiter), u"'");
        EXPECT_EQ(std::u16string(c.closingDelimiter), u"'");
        EXPECT_EQ(c.fitToWidth, fit);
        EXPECT_TRUE(c.truncate);
    }
}

// The same arrays are asked before and after a machine starts. The order matters: "object" is the
// class id's name and is seen only until the machine is active, after which the object answers
// with its own class name.
TEST(PrintutilUtilities, ClassNamesByMachine) {
    const array_ptr obj = object("Foo");
    const array_ptr d = numeric({1, 1});
    EXPECT_STREQ(getClassName(obj.get()), "object");
    EXPECT_EQ(getDisplayClassName(obj.get()), "object");
    EXPECT_STREQ(getClassName(d.get()), "double");
    testsupport::ActiveVm vm;
    EXPECT_STREQ(getClassName(obj.get()), "Foo");
    EXPECT_EQ(getDisplayClassName(obj.get()), "Foo");
}

// The width is left + right + name + 3. Left counts the characters before the separator, right
// counts the separator and what follows. "2x3" with "double" gives 1 + 2 + 6 + 3 = 12, and
// "1000x1" then raises left to 4 and the width to 15, while the shorter "int8" leaves name at 6.
TEST(PrintutilUtilities, ColumnWidthsOnTheTerminal) {
    useDesktop(false);
    struct Case {
        const char* className;
        std::u16string size;
        std::size_t left, right, name, width;
    };
    // Maxima carried from row to row, as a column keeps them.
    const Case rows[] = {
        {"double", u"2x3", 1, 2, 6, 12},
        {"int8", u"1000x1", 4, 2, 6, 15},
        {"int8", u"5-D", 4, 2, 6, 15},
        {"a", u"12-Dx3", 4, 2, 6, 15},       // the times character wins over '-'
        {"a", u"123456", 6, 2, 6, 17},       // no separator: all left
        {"longer_name", u"", 6, 2, 11, 22},  // nothing but the name
        {"x", u"1x123456", 6, 7, 11, 27},
    };
    // Declared outside the loop because the function reads the old maxima through the pointers and
    // raises them. Starting from zero in each row would lose what the column has seen so far.
    std::size_t left = 0, right = 0, name = 0;
    for (const Case& c : rows) {
        SCOPED_TRACE(c.className);
        EXPECT_EQ(services::io::getColumnWidthForDimensionsAndClassName(c.className, c.size, &left,
                                                                        &right, &name),
                  c.width);
        EXPECT_EQ(std::make_tuple(left, right, name), std::make_tuple(c.left, c.right, c.name));
    }
}

TEST(PrintutilUtilities, ColumnWidthsOnTheDesktop) {
    // Has to run before the times character is first used in this process, otherwise "x" would be
    // the separator.
    useDesktop(true);
    std::size_t left = 0, right = 0, name = 0;
    EXPECT_EQ(services::io::getColumnWidthForDimensionsAndClassName("double", u"2\u00D73", &left,
                                                                    &right, &name),
              12u);
    // With no separator found, the whole "10x3" counts as left: 4 + 2 + 6 + 3 = 15, where the 2 is
    // the right part kept from the call before.
    EXPECT_EQ(services::io::getColumnWidthForDimensionsAndClassName("double", u"10x3", &left,
                                                                    &right, &name),
              15u);  // "x" is no separator here: 4 left, 2 right kept
}

// The setter returns the previous value, not the new one, so a caller can restore it later. The
// test ends with the flag off, as it found it.
TEST(PrintutilUtilities, ReadingKeyboardInputFlag) {
    EXPECT_FALSE(svIsReadingKeyboardInput());
    EXPECT_FALSE(svSetReadingKeyboardInput(true));
    EXPECT_TRUE(svIsReadingKeyboardInput());
    EXPECT_TRUE(svSetReadingKeyboardInput(false));
    EXPECT_FALSE(svIsReadingKeyboardInput());
}

// Ignores the array, so the test can pass null for it, and puts the index in the name to show that
// it is handed through.
std::string firstName(const oxArray*, std::size_t index) {
    return "first" + std::to_string(index);
}
std::string secondName(const oxArray*, std::size_t) {
    return "second";
}

// The slot takes one function for the life of the process. Setting the same pointer again is
// accepted, a different one throws, and once the slot is filled null counts as different, so it
// cannot be emptied again.
TEST(PrintutilUtilities, ArrayNameCallbackIsSetOnce) {
    ioSetArrayNameCallback(nullptr);  // null into the empty slot: still empty, no error
    ioSetArrayNameCallback(&firstName);
    EXPECT_NO_THROW(ioSetArrayNameCallback(&firstName));
    try {
        ioSetArrayNameCallback(&secondName);
        // Reached only when the call above did not throw; the test then fails instead of passing
        // without a message to compare.
        ADD_FAILURE() << "a second callback was accepted";
    } catch (const std::invalid_argument& e) {
        EXPECT_STREQ(e.what(), "callback function pointer ambiguously assigned twice");
    }
    EXPECT_THROW(ioSetArrayNameCallback(nullptr), std::invalid_argument);
    // The rejected assignments left the first callback in place, so index 7 gives "first7".
    EXPECT_EQ(ioGetArrayName(nullptr, 7), "first7");
}

// Needs the callback slot still empty. GoogleTest runs suites whose names end in DeathTest ahead
// of the others, so this comes before the test that fills the slot even when both share a process.
// The text is matched against what the dying child writes to stderr.
TEST(PrintutilUtilitiesDeathTest, ArrayNameWithoutCallbackEndsTheProcess) {
    EXPECT_DEATH(ioGetArrayName(nullptr, 0), "nullptr != callback");
}

// The steps share one reported() answer, so their order counts: each expectation uses the last
// answer set above it. In short, a usable answer from the host is returned and an unusable one
// gives way to the object's own dimensions.
TEST(PrintutilUtilities, SizeOfArraysAndObjects) {
    installSizeFunction();
    EXPECT_EQ(valuesOf(callOrvaneSizeFcn(numeric({2, 3}).get(), true)),
              (std::vector<double>{2, 3}));
    EXPECT_EQ(valuesOf(callOrvaneSizeFcn(numeric({2, 3, 4}).get(), false)),
              (std::vector<double>{2, 3, 4}));
    const array_ptr obj = object("Foo", {4, 5});
    EXPECT_EQ(valuesOf(callOrvaneSizeFcn(obj.get(), true)), (std::vector<double>{4, 5}));
    // The imaginary parts are dropped: the answers 3+4i and 5 come back as the real sizes 3 and 5.
    reported() = [](const oxArray*) {
        return testsupport::dense<std::complex<double>>({{3, 4}, {5, 0}});
    };
    EXPECT_EQ(valuesOf(callOrvaneSizeFcn(obj.get(), true)), (std::vector<double>{3, 5}));
    reportSize({7});
    // The flag decides about an answer with a single entry. With true, {7} is discarded for the
    // object's own 4 and 5; with false, the next line gets {7} back.
    EXPECT_EQ(valuesOf(callOrvaneSizeFcn(obj.get(), true)), (std::vector<double>{4, 5}));
    EXPECT_EQ(valuesOf(callOrvaneSizeFcn(obj.get(), false)), (std::vector<double>{7}));
    ox::defineClass("Classy", {}, true);
    const array_ptr classy = object("Classy", {4, 5});
    // The answer is still {7} and the flag is false, yet this class falls back to its own
    // dimensions where "Foo" did not. Two entries, as in {6, 6} below, are accepted.
    EXPECT_EQ(valuesOf(callOrvaneSizeFcn(classy.get(), false)), (std::vector<double>{4, 5}));
    reportSize({6, 6});
    EXPECT_EQ(valuesOf(callOrvaneSizeFcn(classy.get(), false)), (std::vector<double>{6, 6}));
    // A 2-by-1 result is returned as it is.
    reported() = [](const oxArray*) {
        array_ptr a = numeric({2, 1});
        oxGetDoubles(a.get())[0] = 8;
        oxGetDoubles(a.get())[1] = 9;
        return a;
    };
    const array_ptr column = callOrvaneSizeFcn(obj.get(), true);
    EXPECT_EQ(oxGetM(column.get()), 2u);
    EXPECT_EQ(valuesOf(column), (std::vector<double>{8, 9}));
    // Four answers that cannot serve as a size: a wrong class, no elements, sparse storage, and an
    // empty function, for which the installed callback returns null.
    const std::function<array_ptr(const oxArray*)> unusable[] = {
        [](const oxArray*) {
            return numeric({1, 2}, oxINT32_CLASS);
        },
        [](const oxArray*) {
            return numeric({1, 0});
        },
        [](const oxArray*) { return sparseOnes<double>(1, 2, 2); },
        nullptr,
    };
    for (const auto& f : unusable) {
        reported() = f;
        EXPECT_EQ(valuesOf(callOrvaneSizeFcn(obj.get(), false)), (std::vector<double>{4, 5}));
    }
    // Numeric arrays never ask the host.
    reportSize({9, 9});
    EXPECT_EQ(valuesOf(callOrvaneSizeFcn(numeric({1, 2}).get(), false)),
              (std::vector<double>{1, 2}));
}

TEST(PrintutilUtilities, ObjectScalarTest) {
    installSizeFunction();
    EXPECT_TRUE(isOrvaneObjectScalar(numeric({1, 1}).get()));
    EXPECT_FALSE(isOrvaneObjectScalar(numeric({1, 2}).get()));
    // The object is 3x3 by itself, so a true result below can come only from the reported size.
    const array_ptr obj = object("Foo", {3, 3});
    reportSize({1, 1});
    EXPECT_TRUE(isOrvaneObjectScalar(obj.get()));
    // Two leading ones are not enough: the third entry counts too.
    reportSize({1, 1, 2});
    EXPECT_FALSE(isOrvaneObjectScalar(obj.get()));
}

TEST(PrintutilUtilities, StandardContainerContract) {
    useDesktop(false);
    const services::io::ContainerDisplayContract c =
        services::io::impl::makeStandardContainerDisplayContract(services::io::PrintFormatLongG);
    EXPECT_EQ(c.printFormat, services::io::PrintFormatLongG);
    EXPECT_EQ(c.formatSpacing, services::io::FormatSpacingLoose);
    EXPECT_EQ(c.openDelimiterLength, 1u);
    EXPECT_EQ(c.closeDelimiterLength, 1u);
    EXPECT_EQ(c.elementSeparatorWidth, 1.0);
    EXPECT_EQ(c.windowColumns, 80u);
    // The count is compared with this starting value instead of a fixed number, so other holders
    // of the state do not matter. A copy of the contract shares the state and adds one holder,
    // which goes when the copy is destroyed.
    const long shares = c.interruptState.use_count();
    {
        const services::io::ContainerDisplayContract copy = c;
        EXPECT_EQ(copy.interruptState, c.interruptState);
        EXPECT_EQ(c.interruptState.use_count(), shares + 1);
    }
    EXPECT_EQ(c.interruptState.use_count(), shares);
}

// What is fixed at first use, in a process that starts on the desktop; the
// terminal's twin of each is in the size and header tests.
TEST(PrintutilOnce, DesktopFirstFixesTimesAndEllipsis) {
    useDesktop(true);
    EXPECT_EQ(ioGetTimesCharacter(), u'\u00D7');
    EXPECT_EQ(GetEllipsisCharacterInUse(), std::make_tuple(std::u16string(u"\u2026"), 1.0));
    useDesktop(false);
    EXPECT_EQ(ioGetTimesCharacter(), u'\u00D7');
    EXPECT_EQ(GetEllipsisCharacterInUse(), std::make_tuple(std::u16string(u"\u2026"), 1.0));
}

TEST(PrintutilOnce, TerminalFirstFixesTimesAndEllipsis) {
    useDesktop(false);
    EXPECT_EQ(ioGetTimesCharacter(), u'x');
    EXPECT_EQ(GetEllipsisCharacterInUse(), std::make_tuple(std::u16string(u"..."), 3.0));
    useDesktop(true);
    EXPECT_EQ(ioGetTimesCharacter(), u'x');
    EXPECT_EQ(GetEllipsisCharacterInUse(), std::make_tuple(std::u16string(u"..."), 3.0));
}

// No host size function installed in this process: objects show their own
// dimensions, on the terminal and on the desktop.
void ownDimensionsWithoutASizeFunction(const std::u16string& expected) {
    ioGetTimesCharacter();  // fixed before a machine starts (its desktop probe differs)
    testsupport::ActiveVm vm;
    const array_ptr obj = object("Foo", {2, 3});
    EXPECT_EQ(valuesOf(callOrvaneSizeFcn(obj.get(), false)), (std::vector<double>{2, 3}));
    Capture out;
    EXPECT_TRUE(services::io::impl::ioPrintHeaderIfApplicable(out.stream(), obj.get(),
                                                              services::io::PrintFormatShort));
    EXPECT_EQ(out.text(), expected);
}

TEST(PrintutilOnce, NoSizeFunctionOnTheTerminal) {
    useDesktop(false);
    ownDimensionsWithoutASizeFunction(u"  2x3 Foo array\n");
}

TEST(PrintutilOnce, NoSizeFunctionOnTheDesktop) {
    useDesktop(true);
    ownDimensionsWithoutASizeFunction(u"  2\u00D73 Foo array\n");
}

}  // namespace
