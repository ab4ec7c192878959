/*
 * Checks the text forms of PrintFormat and FormatSpacing: names parsed by getFormat, names
 * returned by getPrintFormatName, and what the stream operators write to narrow and UTF-16
 * streams. Formats run from 1 to 13. Outside that range the name lookup throws
 * std::invalid_argument, while streaming the same value writes "unknown". Error messages are
 * compared exactly, so rewording one breaks these tests.
 */
#include <sstream>
#include <stdexcept>
#include <string>

#include <gtest/gtest.h>

#include <foundation/core/io/uostream.hpp>
#include <foundation/ustring/ctype.hpp>
#include <services/io/vocabulary/PrintFormat.hpp>

namespace {

using namespace services::io;

TEST(PrintFormatNames, ParseInAnyLetterCase) {
    const struct {
        const char16_t* name;
        int value;
    } cases[] = {
        {u"short", 1},  {u"Short", 1},     {u"SHORT", 1},    {u"long", 2},     {u"shortE", 3},
        {u"SHORTE", 3}, {u"longE", 4},     {u"shortG", 5},   {u"longG", 6},    {u"LONGG", 6},
        {u"hex", 7},    {u"HEX", 7},       {u"bank", 8},     {u"+", 9},        {u"rational", 10},
        {u"debug", 11}, {u"shortEng", 12}, {u"LongEng", 13}, {u"longeng", 13},
    };
    for (const auto& c : cases) {
        // Copying unit by unit into char keeps the text intact only because these names are ASCII.
        SCOPED_TRACE(std::string(c.name, c.name + std::char_traits<char16_t>::length(c.name)));
        EXPECT_EQ(getFormat(c.name), c.value);
    }
}

TEST(PrintFormatNames, UnknownNamesAreRefused) {
    // Blanks are not trimmed and a known name as a mere prefix, as in "shorter", does not match.
    for (const char16_t* name : {u"", u" short", u"short ", u"shorter", u"compact", u"bogus"}) {
        try {
            getFormat(name);
            // Reached only if nothing was thrown; the failure is non-fatal, so the remaining names
            // still run.
            ADD_FAILURE() << "no error";
        } catch (const std::invalid_argument& e) {
            EXPECT_STREQ(e.what(), "unknown services::io::PrintFormat name specified.");
        }
    }
}

TEST(PrintFormatNames, NonAsciiRaisesTheCharacterError) {
    try {
        getFormat(u"sh\u00f6rt");
        ADD_FAILURE() << "no error";
    } catch (const foundation::ustring::CtypeInvalidCharacter& e) {
        EXPECT_STREQ(e.what(), "Invalid character error.");
    }
    // Past the first 1024 units nothing is folded: an unknown name.
    std::u16string longName(1024, u'a');
    // This lands at index 1024, the first unit beyond the folded range.
    longName += u'\u00e9';
    EXPECT_THROW(getFormat(longName), std::invalid_argument);
}

TEST(PrintFormatNames, NamesAsTheTableWritesThem) {
    EXPECT_EQ(getPrintFormatName(getFormat(u"LONGG")), u"longG");
    EXPECT_EQ(getPrintFormatName(PrintFormatShortEng), u"shortEng");
    // Equal addresses show that repeated calls return a reference to one stored string.
    EXPECT_EQ(&getPrintFormatName(PrintFormatHex), &getPrintFormatName(PrintFormatHex));
    // The nearest values on either side of the valid range.
    for (int v : {0, 14}) {
        try {
            getPrintFormatName(static_cast<PrintFormat>(v));
            ADD_FAILURE() << "no error";
        } catch (const std::invalid_argument& e) {
            EXPECT_STREQ(e.what(), "unknown services::io::PrintFormat value specified.");
        }
    }
}

TEST(PrintFormatStreams, NarrowAndUtf16GiveTheSameText) {
    std::ostringstream narrow;
    foundation::core::io::uostringstream wide;
    // Runs one past each end, hence "unknown" both first and last in the expected text.
    for (int v = 0; v <= 14; ++v) {
        narrow << static_cast<PrintFormat>(v) << '|';
        wide << static_cast<PrintFormat>(v) << u'|';
    }
    const std::string expected =
        "unknown|short|long|shortE|longE|shortG|longG|hex|bank|+|rational|debug|shortEng|longEng|"
        "unknown|";
    EXPECT_EQ(narrow.str(), expected);
    EXPECT_EQ(wide.str(), std::u16string(expected.begin(), expected.end()));
}

TEST(FormatSpacingStreams, SpacingTexts) {
    std::ostringstream narrow;
    foundation::core::io::uostringstream wide;
    narrow << FormatSpacingCompact << '|' << FormatSpacingLoose << '|';
    wide << FormatSpacingCompact << u'|' << FormatSpacingLoose << u'|';
    // Compact writes nothing and loose writes one newline.
    EXPECT_EQ(narrow.str(), "|\n|");
    EXPECT_EQ(wide.str(), u"|\n|");
    for (auto* stream : {static_cast<std::ostream*>(&narrow)}) {
        try {
            *stream << static_cast<FormatSpacing>(1);
            ADD_FAILURE() << "no error";
        } catch (const std::invalid_argument& e) {
            EXPECT_STREQ(e.what(), "services::io::FormatSpacing");
        }
    }
    EXPECT_THROW(wide << static_cast<FormatSpacing>(1), std::invalid_argument);
    // The refused value must throw before any output, leaving both buffers as they were.
    EXPECT_EQ(narrow.str(), "|\n|");
    EXPECT_EQ(wide.str(), u"|\n|");
}

TEST(FormatSpacingStreams, PendingWidthApplies) {
    std::ostringstream narrow;
    narrow.width(3);
    narrow << FormatSpacingLoose;
    EXPECT_EQ(narrow.str(), "  \n");
    foundation::core::io::uostringstream wide;
    wide.width(3);
    wide << FormatSpacingCompact;
    // Even the empty text must go through formatted insertion: width 3 pads it to three blanks, as
    // it pads the newline above with two.
    EXPECT_EQ(wide.str(), u"   ");
}

}  // namespace
