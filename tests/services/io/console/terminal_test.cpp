// Console terminal conversion and the ASCII character classes.

#include <services/io/console/terminal.hpp>

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include <fl/i18n/locale.hpp>
#include <boost/make_shared.hpp>

#include <foundation/core/io/uostream.hpp>
#include <ox/matrix.hpp>
#include <services/io/streams/OVStream.hpp>
#include <services/io/streams/OVStringSink.hpp>

#include "support/vm.hpp"

namespace {

using namespace services::io::terminal;

// The global locale with the character set chosen by the test.
void useLocale(const std::string& charset) {
    // The charset is the only thing a test varies, so all categories stay "C". With six
    // initializers a smaller kCategoryCount would not compile, and a larger one would leave the
    // remaining names empty.
    const std::string names[fl::i18n::KqLocale::kCategoryCount] = {"C", "C", "C", "C", "C", "C"};
    // The global locale outlives the test that sets it, so a test that depends on the character
    // set calls this before it makes any converter.
    fl::i18n::KqLocale::set_global(std::make_shared<fl::i18n::KqLocale>(names, charset));
}

// What the command window was shown while the object lived.
class Shown {
  public:
    // Pushing the sink puts it on top of the output stream, which then writes here until the
    // destructor pops it.
    Shown() : fSink(boost::make_shared<services::io::OVStringSink>()) {
        services::io::OVStream::OVOut().push(fSink);
    }
    ~Shown() { services::io::OVStream::OVOut().pop(); }
    std::u16string text() const { return fSink->getUnicodeString(); }

  private:
    // Declared before fSink, so the machine is made first and destroyed last: the push and the pop
    // both run while it is active.
    testsupport::ActiveVm fVm;
    boost::shared_ptr<services::io::OVStringSink> fSink;
};

TEST(Terminal, InputCollectsBytesConvertsOnceThenStartsAgain) {
    useLocale("UTF-8");
    TerminalInp input;
    EXPECT_STREQ(input.cvtbuff(false), "");  // nothing written
    input.write('a');
    input.write('b');
    EXPECT_STREQ(input.cvtbuff(false), "ab");
    EXPECT_STREQ(input.cvtbuff(false), "");  // already converted
    input.write('c');
    EXPECT_STREQ(input.cvtbuff(false), "c");
    // A write with a length and one of NUL-terminated text add to the same pending bytes, so "de"
    // and "f" come out as one "def".
    input.write("de", 2);
    input.write("f");
    EXPECT_STREQ(input.cvtbuff(false), "def");
}

TEST(Terminal, InputKeepsASplitCharacterForTheNextConversion) {
    useLocale("UTF-8");
    TerminalInp input;
    input.write('\xC3');
    // C3 opens a two-byte character, so it is held back until A9 arrives and the pair comes out
    // whole.
    EXPECT_STREQ(input.cvtbuff(false), "");
    input.write('\xA9');
    EXPECT_STREQ(input.cvtbuff(false), "\xC3\xA9");
    // Half of a four-byte character, then flushed: the half stands for U+FFFD.
    input.write("\xF0\x9F", 2);
    EXPECT_STREQ(input.cvtbuff(false), "");
    // A write of no bytes leaves the held half alone; only the flush on the next line gives up
    // waiting for the rest.
    input.write("", 0);
    EXPECT_STREQ(input.cvtbuff(true), "\xEF\xBF\xBD");
}

TEST(Terminal, InputFromALatin1Terminal) {
    useLocale("ISO-8859-1");
    TerminalInp input;
    // In UTF-8 a final E9 would start a longer character and be held back; in ISO-8859-1 it is
    // complete by itself.
    input.write("caf\xE9");
    EXPECT_STREQ(input.cvtbuff(false), "caf\xE9");  // narrow is Latin-1 too
}

TEST(Terminal, CmdWinOutShowsNarrowTextAndFlushesASplitCharacterAtTheEnd) {
    useLocale("UTF-8");
    Shown shown;
    {
        // The inner scope ends the writer before the text is read, because its end is what gives
        // out the bytes still held.
        CmdWinOut out(true);
        out.write("caf\xC3");
        out.write("");  // nothing
        out.write("\xA9 ");
        // E2 82 are two bytes of a three-byte character. Together they become a single U+FFFD, not
        // one for each byte.
        out.write("\xE2\x82");
    }
    EXPECT_EQ(shown.text(), u"caf\u00E9 \uFFFD");
}

TEST(Terminal, CmdWinOutDisabledWritesNothing) {
    useLocale("UTF-8");
    Shown shown;
    {
        CmdWinOut out(false);
        out.write("text");
        // A lone lead byte would show as U+FFFD at the end of an enabled writer; a disabled one
        // must not even show that.
        out.write("\xC3");
    }
    EXPECT_EQ(shown.text(), u"");
}

TEST(Terminal, CmdWinOutWithANarrowEncodingShowsDetectedUtf8AsUtf8) {
    useLocale("ISO-8859-1");
    Shown shown;
    {
        CmdWinOut out(true);
        // The literal is cut after \x9F because the "e" that follows would otherwise be read as
        // another digit of the hex escape.
        out.write(
            "gr\xC3\xBC\xC3\x9F"
            "e und gr\xC3\xBC\xC3\x9F"
            "e ");
        // E9 followed by "t" cannot be UTF-8, so this write is taken as ISO-8859-1 although the
        // one before it was shown as UTF-8.
        out.write("\xE9t\xE9 \xE0 la plage");
    }
    EXPECT_EQ(shown.text(), u"gr\u00FC\u00DFe und gr\u00FC\u00DFe \u00E9t\u00E9 \u00E0 la plage");
}

TEST(Terminal, BufferToUstringGivesExactlyTheConvertedUnits) {
    useLocale("ISO-8859-1");
    // Seven bytes give five units, since each of the two C3 pairs becomes one. The result must
    // have no padding up to the byte count.
    EXPECT_EQ(buffer_to_ustring("gr\xC3\xBC\xC3\x9F"
                                "e",
                                7),
              u"gr\u00FC\u00DFe");
    const std::u16string latin = buffer_to_ustring("\xE9t\xE9 \xE0 la plage", 14);
    EXPECT_EQ(latin, u"\u00E9t\u00E9 \u00E0 la plage");
    EXPECT_EQ(latin.size(), 14u);
    EXPECT_EQ(buffer_to_ustring("", 0), u"");
}

TEST(Terminal, StringMatrixAndNarrowText) {
    useLocale("UTF-8");
    matrix::array_ptr row = buffer_to_string_matrix("caf\xC3\xA9");
    EXPECT_EQ(matrix::get_ustring(row.get()), u"caf\u00E9");
    // The row has one element per UTF-16 unit: five bytes in, four elements out.
    EXPECT_EQ(oxGetN(row.get()), 4u);
    EXPECT_EQ(ustring_to_string(u"caf\u00E9"), "caf\xC3\xA9");
    EXPECT_EQ(ustring_to_string(u""), "");
    useLocale("ISO-8859-1");
    // The converters are made once, for the locale of their first use.
    EXPECT_EQ(get_input_converter().charset(), get_output_converter().charset());
}

TEST(Terminal, CharacterClassesAreAsciiOnly) {
    struct Case {
        int c;
        int alnum, digit, space;
    };
    // 9 and 13 are the ends of the ASCII white-space run, with 8 and 14 just outside it. 160 and
    // 0xC9 are a space and a letter in Latin-1 but must not count here. -200 lies outside the
    // range the standard isalnum family accepts, so these functions have to cope with it
    // themselves.
    const Case cases[] = {
        {'A', 1, 0, 0}, {'z', 1, 0, 0},  {'0', 1, 1, 0}, {'9', 1, 1, 0},  {'_', 0, 0, 0},
        {9, 0, 0, 1},   {13, 0, 0, 1},   {32, 0, 0, 1},  {8, 0, 0, 0},    {14, 0, 0, 0},
        {160, 0, 0, 0}, {0xC9, 0, 0, 0}, {-1, 0, 0, 0},  {-200, 0, 0, 0},
    };
    for (const Case& k : cases) {
        EXPECT_EQ(iskqalnum(k.c), k.alnum) << k.c;
        EXPECT_EQ(iskqdigit(k.c), k.digit) << k.c;
        EXPECT_EQ(iskqspace(k.c), k.space) << k.c;
    }
}

}  // namespace
