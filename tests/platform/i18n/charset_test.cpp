// Character-set detection, the converter registry and the converters.

#include <gtest/gtest.h>

#include <sstream>
#include <thread>

#include <fl/i18n/UnicodeConverterX.hpp>
#include <fl/i18n/charset.hpp>

using Dunmarrow::I18N::InvalidCharacterSetException;
using Dunmarrow::I18N::UnicodeConverterX;

// The one stream serves both calls, so it is checked to be still empty before the doubtful text
// adds its remark.
TEST(DetectCharset, NamesUtf8AndRemarksOnlyOnDoubt) {
    std::ostringstream remarks;
    const std::string utf8 = "/opt/caf\xc3\xa9/\xe6\x97\xa5\xe6\x9c\xac";
    EXPECT_EQ(fl::i18n::detect_charset(utf8.data(), utf8.size(), remarks, u"<unknown>"), "UTF-8");
    EXPECT_EQ(remarks.str(), "");

    // E9 opens a three-byte sequence in UTF-8, but a slash follows, so the text can't be UTF-8.
    // Which 8-bit set is guessed is left open.
    const std::string latin1 = "/opt/caf\xe9/x";
    const std::string guess =
        fl::i18n::detect_charset(latin1.data(), latin1.size(), remarks, u"<unknown>");
    EXPECT_NE(guess, "UTF-8");
    EXPECT_NE(remarks.str(), "");  // a low-confidence guess is remarked on
}

// Text that is not well-formed UTF-8 is never named UTF-8, however short.
TEST(DetectCharset, IllFormedUtf8IsNeverNamedUtf8) {
    const std::string cases[] = {
        "caf\xe9",           // Latin-1
        "caf\xe9 au lait",   // Latin-1 inside
        "\xc0\xaf",          // overlong
        "\xed\xa0\x80",      // a surrogate
        "abc\xe6\x97",       // truncated at the end
        "\xe6\x97\xa5\x80",  // stray continuation byte
        "\xf4\x90\x80\x80",  // above U+10FFFF
    };
    for (const std::string& text : cases) {
        std::ostringstream remarks;
        EXPECT_NE(fl::i18n::detect_charset(text.data(), text.size(), remarks, u"<unknown>"),
                  "UTF-8")
            << "for " << ::testing::PrintToString(text);
    }
}

// A UTF-16 or UTF-32 guess needs a byte-order mark, or a whole number of
// units with NUL bytes where their ASCII would be; short 8-bit texts the
// detector names UTF-16 take the next guess, here none.
TEST(DetectCharset, WideSetsOnlyForTextOfTheirShape) {
    using namespace std::string_literals;
    // The bytes are a std::string because some hold NULs, which the s suffix on the literals
    // keeps.
    struct Case {
        std::string bytes;
        const char* charset;
    };
    // An octal escape ends after three digits, so \0001 is a NUL and then the character 1. Written
    // as \01 it would be the single byte 0x01.
    const Case cases[] = {
        {"caf\xe9\n", "<unknown>"},                        // odd length
        {"x = 1; % r\xe9sum\xe9\n", "<unknown>"},          // even, no NUL
        {"\xfe\xff\0x\0 \0=\0 \0001\0\xe9"s, "UTF-16BE"},  // a mark
        {"\0x\0 \0=\0 \0001\0\xe9\0\n"s, "UTF-16BE"},      // NULs of ASCII
        {"x\0 \0=\0 \0001\0\xe9\0\n\0"s, "UTF-16LE"},
    };
    for (const Case& c : cases) {
        std::ostringstream remarks;
        EXPECT_EQ(fl::i18n::detect_charset(c.bytes.data(), c.bytes.size(), remarks, u"<unknown>"),
                  c.charset)
            << "for " << ::testing::PrintToString(c.bytes);
    }
}

TEST(DetectCharset, SevenBitTextIsUtf8) {
    // The NUL inside the last text is no sign of UTF-16: its three bytes are no whole number of
    // units.
    for (const std::string& text :
         {std::string(), std::string("plain\n"), std::string("a\0b", 3)}) {
        std::ostringstream remarks;
        EXPECT_EQ(fl::i18n::detect_charset(text.data(), text.size(), remarks, u"<unknown>"),
                  "UTF-8");
        EXPECT_EQ(remarks.str(), "");
    }
}

TEST(DetectCharset, NullBytesAreEmptyText) {
    std::ostringstream remarks;
    // The pointer is null although the length says 5, so nothing may be read. Only some name is
    // asked for, not a certain one.
    EXPECT_FALSE(fl::i18n::detect_charset(nullptr, 5, remarks, u"<unknown>").empty());
}

TEST(ConverterRegistry, DefaultIsUtf8PerThread) {
    EXPECT_STREQ(UnicodeConverterX::getDefaultName(), "UTF-8");
    // A null name asks for the converter of the thread's default set.
    EXPECT_STREQ(UnicodeConverterX::getName(UnicodeConverterX::getThreadSpecific(nullptr)),
                 "UTF-8");
    // An alias goes in, and the set's canonical name comes out.
    UnicodeConverterX::pushTssDefaultConvName("latin1");
    EXPECT_STREQ(UnicodeConverterX::getDefaultName(), "ISO-8859-1");
    std::string other;
    // The default belongs to the thread: a new one starts with UTF-8 whatever was pushed here. The
    // join comes before the comparison, so other is written by then.
    std::thread([&] { other = UnicodeConverterX::getDefaultName(); }).join();
    EXPECT_EQ(other, "UTF-8");
}

TEST(ConverterRegistry, AliasesShareOneObjectAndUnknownNamesAreRefused) {
    // These are pointers: within a thread both spellings lead to the same converter object.
    EXPECT_EQ(UnicodeConverterX::getThreadSpecific("utf8"),
              UnicodeConverterX::getThreadSpecific("UTF-8"));
    EXPECT_STREQ(UnicodeConverterX::getName(UnicodeConverterX::getThreadSpecific("cp1252")),
                 "windows-1252");
    EXPECT_STREQ(UnicodeConverterX::getName(nullptr), "");
    EXPECT_THROW(UnicodeConverterX::getThreadSpecific("no-such-set"), InvalidCharacterSetException);
    // A refused name leaves the default as it was, which the last check shows. Null is refused
    // here, although getThreadSpecific takes it to mean the default.
    EXPECT_THROW(UnicodeConverterX::pushTssDefaultConvName("no-such-set"),
                 InvalidCharacterSetException);
    EXPECT_THROW(UnicodeConverterX::pushTssDefaultConvName(nullptr), InvalidCharacterSetException);
    EXPECT_STREQ(UnicodeConverterX::getDefaultName(), "UTF-8");
}

TEST(Converters, NarrowToUtf16AndBack) {
    const fl::i18n::codecvt_string_to_ustring fromLatin1("ISO-8859-1", true);
    EXPECT_EQ(fromLatin1.charset(), "ISO-8859-1");
    EXPECT_EQ(fl::i18n::converter::convert(fromLatin1, "caf\xe9"), u"caf\u00e9");
    const fl::i18n::codecvt_ustring_to_string toUtf8("UTF-8", true);
    EXPECT_EQ(fl::i18n::converter::convert(toUtf8, u"caf\u00e9"), "caf\xc3\xa9");
    EXPECT_EQ(fl::i18n::converter::convert(toUtf8, u""), "");
}

TEST(Converters, EmptyNameIsTheThreadDefault) {
    // Pushed before the converter is built, so that it can take this set. The lone byte E9 below
    // gives U+00E9 only if it is read as Latin-1; as UTF-8 it would be ill-formed.
    UnicodeConverterX::pushTssDefaultConvName("ISO-8859-1");
    const fl::i18n::codecvt_string_to_ustring fromDefault("", true);
    EXPECT_EQ(fromDefault.charset(), "ISO-8859-1");
    EXPECT_EQ(fromDefault.convert("\xe9"), u"\u00e9");
}

TEST(Converters, SizesAndBoundedOutput) {
    const fl::i18n::codecvt_string_to_ustring fromUtf8("UTF-8", true);
    const std::string text = "a\xf0\x9f\x98\x80z";  // a, U+1F600 (two units), z
    // One unit for a, two for the surrogate pair and one for z make 4.
    EXPECT_EQ(fromUtf8.get_destination_size(text.data(), text.size()), 4u);
    // Room for a and the whole pair but not for z, so the bounded call returns 3.
    char16_t out[3] = {};
    EXPECT_EQ(fromUtf8.convert(out, 3, text.data(), text.size()), 3u);
    EXPECT_EQ(out[0], u'a');
}

TEST(Converters, IllFormedInputSubstitutedOrRefused) {
    // Split in two because a hex escape takes all the hex digits that follow: \xffb would be one
    // escape, not a byte and a b.
    const std::string bad =
        "a\xff"
        "b";
    // The second argument chooses between the two ways: true puts a substitute in place of what
    // can't be converted, false throws conversion_error.
    EXPECT_EQ(fl::i18n::codecvt_string_to_ustring("UTF-8", true).convert(bad), u"a\ufffdb");
    EXPECT_THROW(fl::i18n::codecvt_string_to_ustring("UTF-8", false).convert(bad),
                 fl::i18n::conversion_error);
    EXPECT_THROW(fl::i18n::codecvt_ustring_to_string("US-ASCII", false).convert(u"\u00e9"),
                 fl::i18n::conversion_error);
    // One substitute stands for the character that US-ASCII lacks, so two bytes come out; which
    // byte it is stays open.
    EXPECT_EQ(fl::i18n::codecvt_ustring_to_string("US-ASCII", true).convert(u"x\u00e9").size(), 2u);
    // An unknown set is refused by the constructor itself, even with substitution on.
    EXPECT_THROW(fl::i18n::codecvt_string_to_ustring("no-such-set", true),
                 InvalidCharacterSetException);
}
