// Column print and the history date.

#include <services/io/text/column_print.hpp>

#include <cstdlib>
#include <ctime>
#include <regex>
#include <string>
#include <vector>

#include <boost/make_shared.hpp>
#include <gtest/gtest.h>
#include <unicode/locid.h>
#include <unicode/timezone.h>

#include <services/io/streams/OVStream.hpp>
#include <services/io/streams/OVStringSink.hpp>

#include "support/vm.hpp"

namespace {

// Runs ioColumnPrint with an OVStringSink on top of the output stream and returns the text it
// wrote, so that the layout can be compared exactly. A newline comes before each row, and items
// run down the columns with count / columns + 1 rows. The date tests set ICU's default locale
// first, because the formatted text follows it.
std::string columns(std::size_t count, std::size_t perRow) {
    testsupport::ActiveVm vm;
    auto sink = boost::make_shared<services::io::OVStringSink>();
    services::io::OVStream::OVOut().push(sink);
    std::vector<std::string> names;
    for (std::size_t i = 0; i < count; ++i) {
        names.push_back("i" + std::to_string(i));
    }
    // The pointers lead into the strings of names, so they are taken after the vector is complete;
    // a push_back that reallocates would leave them dangling.
    std::vector<char*> items;
    for (std::string& n : names) {
        items.push_back(n.data());
    }
    // Pads each item to four places on the right, so "i0" becomes "i0" and two blanks.
    char format[] = "%-4s";
    ioColumnPrint(format, count, items.data(), perRow);
    services::io::OVStream::OVOut().pop();
    return sink->getString();
}

TEST(TextColumnPrint, ItemsRunDownTheColumns) {
    EXPECT_EQ(columns(5, 2), "\ni0  i3  \ni1  i4  \ni2  ");
    // count / columns + 1 rows: 6 items in 3 columns make 3 rows.
    EXPECT_EQ(columns(6, 3), "\ni0  i3  \ni1  i4  \ni2  i5  ");
    // 7 / 3 + 1 = 3 rows, and the item in row r and column c is number r + 3 * c, so i6 lands in
    // row 0.
    EXPECT_EQ(columns(7, 3), "\ni0  i3  i6  \ni1  i4  \ni2  i5  ");
    EXPECT_EQ(columns(0, 3), "\n");
    // 2 / 2 + 1 = 2 rows, so both items fit in the first column and the second stays empty.
    EXPECT_EQ(columns(2, 2), "\ni0  \ni1  ");
    // No columns is one column (with a last, empty row).
    EXPECT_EQ(columns(2, 0), "\ni0  \ni1  \n");
}

TEST(TextColumnPrint, LongItemsAreWrittenWhole) {
    testsupport::ActiveVm vm;
    auto sink = boost::make_shared<services::io::OVStringSink>();
    services::io::OVStream::OVOut().push(sink);
    std::string item(600, 'w');
    char* items[] = {item.data()};
    char format[] = "[%s]";
    ioColumnPrint(format, 1, items, 1);
    services::io::OVStream::OVOut().pop();
    EXPECT_EQ(sink->getString(), "\n[" + item + "]\n");  // then the last, empty row
}

TEST(TextHistoryDate, ShortDateAndTimeInTheUsersLocale) {
    // setDefault takes its error code by reference; the temporary object provides one that lives
    // until the end of the statement.
    icu::Locale::setDefault(icu::Locale("en_US"), *std::make_unique<UErrorCode>(U_ZERO_ERROR));
    icu::TimeZone::adoptDefault(icu::TimeZone::createTimeZone("UTC"));
    EXPECT_EQ(svGetDisplayDate(0), u"1/1/70 12:00\u202fAM");
    // The argument counts milliseconds from the epoch: 20814.5 days of 86400000 each, hence noon.
    EXPECT_EQ(svGetDisplayDate(1798372800000LL), u"12/27/26 12:00\u202fPM");
    icu::Locale::setDefault(icu::Locale("de_DE"), *std::make_unique<UErrorCode>(U_ZERO_ERROR));
    EXPECT_EQ(svGetDisplayDate(0), u"01.01.70 00:00");
}

TEST(TextHistoryDate, SeparatorShape) {
    icu::Locale::setDefault(icu::Locale("de_DE"), *std::make_unique<UErrorCode>(U_ZERO_ERROR));
    const std::u16string line = svHistoryDate();
    // Narrowing unit by unit works because the German form of the line holds nothing but ASCII.
    const std::string narrow(line.begin(), line.end());
    EXPECT_TRUE(
        std::regex_match(narrow, std::regex("%%-- \\d\\d\\.\\d\\d\\.\\d\\d \\d\\d:\\d\\d --%%")))
        << narrow;
}

}  // namespace
