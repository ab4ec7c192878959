// Text-value wrappers: the length limit, line ends in both variants, the
// fitted and the scrolling way with delimiters, and repeated calls.

#include <services/io/display/unicode_string_wrapper.hpp>

#include <string>

#include <gtest/gtest.h>

#include <services/io/text/hotlinks.hpp>
#include <services/state/java.hpp>

namespace {

using io::DisplayContract;
using io::UnicodeStringWrapperWithDesktop;
using io::UnicodeStringWrapperWithoutDesktop;

// Fixes the front end (and so the ellipsis) for this process.
void useDesktop(bool desktop) {
    svJavaSetSupport(desktop ? JOI_Desktop : JOI_None);
    // Checked here because the expected texts depend on it: the ellipsis is one unit on the
    // desktop and three on the terminal, which also shifts the widths. A failure leaves this
    // helper only.
    ASSERT_EQ(std::get<0>(GetEllipsisCharacterInUse()), desktop ? u"\u2026" : u"...");
}

// As the tests use them, the fields are in order: whether the delimiters count in the width, the
// left and the right delimiter, fit to the width, and truncate.
const DisplayContract kTruncate{false, u"", u"", false, true};
const DisplayContract kPlain{false, u"", u"", false, false};
const DisplayContract kQuotedCounted{true, u"'", u"'", false, false};
const DisplayContract kQuotedNotCounted{false, u"'", u"'", false, false};
const DisplayContract kFitted{true, u"'", u"'", true, true};

TEST(DisplayWrappers, LengthLimitOnTheTerminal) {
    useDesktop(false);
    // The limit is 10000 units of text, with the ellipsis on top: 10000 units stay whole, and
    // 10001 become 10000 plus three dots, 10003 in all. The width of 80 has no effect, as this
    // contract scrolls.
    const std::u16string exact(10000, u'a');
    UnicodeStringWrapperWithoutDesktop whole(exact, kTruncate, false);
    EXPECT_EQ(whole.getDisplayWidth(), 10000.0);
    EXPECT_EQ(whole.writeString(80).first, exact);

    UnicodeStringWrapperWithoutDesktop cut(exact + u"b", kTruncate, false);
    EXPECT_EQ(cut.getDisplayWidth(), 10003.0);
    const auto [text, width] = cut.writeString(80);
    EXPECT_EQ(text, exact + u"...");
    EXPECT_EQ(width, 10003.0);
}

TEST(DisplayWrappers, LengthLimitOnTheDesktopWithDelimiters) {
    useDesktop(true);
    const DisplayContract quotedCut{true, u"'", u"'", false, true};
    UnicodeStringWrapperWithDesktop cut(std::u16string(10001, u'a'), quotedCut, false);
    // getDisplayWidth leaves the delimiters out: 10000 letters and a one-unit ellipsis make 10001.
    // writeString adds the two counted quotes, hence 10003 below.
    EXPECT_EQ(cut.getDisplayWidth(), 10001.0);
    const auto [text, width] = cut.writeString(80);
    EXPECT_EQ(text, u"'" + std::u16string(10000, u'a') + u"\u2026'");
    EXPECT_EQ(width, 10003.0);
}

TEST(DisplayWrappers, TheCutKeepsSurrogatePairsWhole) {
    useDesktop(false);
    // A pair across units 10000 and 10001 (counted from 1) is left out whole.
    const std::u16string text = std::u16string(9999, u'a') + u"\U0001F600" + u"b";
    UnicodeStringWrapperWithoutDesktop cut(text, kTruncate, false);
    EXPECT_EQ(cut.writeString(80).first, std::u16string(9999, u'a') + u"...");
}

TEST(DisplayWrappers, FitToWidthExemptsOnlyNonEmptyTexts) {
    useDesktop(false);
    UnicodeStringWrapperWithoutDesktop long_(std::u16string(10001, u'a'), kFitted, false);
    // One letter over the limit and with truncate set, yet not cut: a contract that fits to the
    // width shortens when it writes.
    EXPECT_EQ(long_.getDisplayWidth(), 10001.0);
    // An empty text takes the scrolling way: the delimiters alone.
    UnicodeStringWrapperWithoutDesktop empty(u"", kFitted, false);
    EXPECT_EQ(empty.writeString(10), (std::pair<std::u16string, double>(u"''", 2.0)));
}

TEST(DisplayWrappers, NulIsABlank) {
    useDesktop(false);
    // The length is given explicitly because the string would otherwise end at the NUL and hold
    // only "a".
    UnicodeStringWrapperWithoutDesktop w(std::u16string(u"a\0b", 3), kPlain, false);
    EXPECT_EQ(w.getDisplayWidth(), 3.0);
    EXPECT_EQ(w.writeString(80).first, u"a b");
}

TEST(DisplayWrappers, DesktopIndentsLineEndsOnceWithoutTruncate) {
    useDesktop(true);
    UnicodeStringWrapperWithDesktop w(u"x\r\ny\rz", kPlain, false);
    // A CR LF pair becomes one line feed and a lone CR stays; each is followed by five blanks,
    // which gives 15 units. The indentation goes into the text only once, otherwise the repeated
    // calls below would return ever longer texts.
    const std::u16string indented = u"x\n     y\r     z";
    EXPECT_EQ(w.getDisplayWidth(), static_cast<double>(indented.size()));
    // Asked again, and then written: the same text each time.
    EXPECT_EQ(w.getDisplayWidth(), static_cast<double>(indented.size()));
    EXPECT_EQ(w.writeStringInStruct(80).first, indented);
    EXPECT_EQ(w.writeString(80).first, indented);
}

TEST(DisplayWrappers, TerminalCutsAtTheFirstLineEnd) {
    useDesktop(false);
    UnicodeStringWrapperWithoutDesktop w(u"abc\r\ndef", kTruncate, false);
    EXPECT_FALSE(w.canDisplayInCell());
    // The order of calls matters here: asking for the width cuts the held text at the line end and
    // adds the ellipsis, 3 + 3 = 6. The answer of canDisplayInCell differs before and after it.
    EXPECT_EQ(w.getDisplayWidth(), 6.0);
    // The cut text has no line end any more: a cell now shows it.
    EXPECT_TRUE(w.canDisplayInCell());
    EXPECT_EQ(w.writeStringInCellArray(80), (std::pair<std::u16string, double>(u"abc...", 6.0)));
}

TEST(DisplayWrappers, DesktopWithTruncateLeavesLineEndsToTheLayout) {
    useDesktop(true);
    UnicodeStringWrapperWithDesktop w(u"ab\ncd", kTruncate, false);
    // The line feed counts as one unit, and the text is not cut as it would be on the terminal.
    EXPECT_EQ(w.getDisplayWidth(), 5.0);
    // Shown whole on one line, the line feed drawn as its symbol.
    EXPECT_EQ(w.writeStringInStruct(80).first, u"ab\u21B5cd");
}

TEST(DisplayWrappers, CellRefusesLineEndsStructIndentsThem) {
    useDesktop(false);
    UnicodeStringWrapperWithoutDesktop w(u"a\nb", kPlain, false);
    // A refusal is an empty text of width 0, not an error. In a struct the same text gets five
    // blanks after the line feed: 1 + 1 + 5 + 1 = 8.
    EXPECT_EQ(w.writeStringInCellArray(80), (std::pair<std::u16string, double>(u"", 0.0)));
    EXPECT_EQ(w.writeStringInStruct(80), (std::pair<std::u16string, double>(u"a\n     b", 8.0)));
}

TEST(DisplayWrappers, DelimitersCountedOrNot) {
    useDesktop(false);
    struct Case {
        DisplayContract contract;
        std::u16string text;
        double width;
    };
    const DisplayContract fittedCounted{true, u"'", u"'", true, false};
    const DisplayContract fittedNotCounted{false, u"'", u"'", true, false};
    // Counted delimiters take their 2 columns from the letters: 5 letters and three dots fill 8,
    // while uncounted ones leave room for 7 letters and the dots. The scrolling cases keep all 12
    // letters and differ only in the width, 12 + 2 against 12.
    const Case cases[] = {
        // 12 letters into 10 - 2, and into 10; the width is what the layout
        // measured for its cut line, plus the counted delimiters.
        {fittedCounted, u"'abcde...'", 11.0},
        {fittedNotCounted, u"'abcdefg...'", 11.0},
        {kQuotedCounted, u"'abcdefghijkl'", 14.0},  // scrolls: whole
        {kQuotedNotCounted, u"'abcdefghijkl'", 12.0},
    };
    for (const Case& c : cases) {
        UnicodeStringWrapperWithoutDesktop w(u"abcdefghijkl", c.contract, false);
        EXPECT_EQ(w.writeString(10), (std::pair<std::u16string, double>(c.text, c.width)));
        // Asked after writing: still 12 in all four cases, so writing did not shorten the held
        // text, and the delimiters are not part of this width.
        EXPECT_EQ(w.getDisplayWidth(), 12.0);
    }
}

TEST(DisplayWrappers, MeasureWrappedFitsAScrollingText) {
    useDesktop(false);
    // The true in the last argument makes a contract without fit behave like the fitted one with
    // counted delimiters: the same text and the same width of 11.
    UnicodeStringWrapperWithoutDesktop w(u"abcdefghijkl", kQuotedCounted, true);
    EXPECT_EQ(w.writeString(10), (std::pair<std::u16string, double>(u"'abcde...'", 11.0)));
}

TEST(DisplayWrappers, EmptyTextGivesTheDelimiters) {
    useDesktop(false);
    UnicodeStringWrapperWithoutDesktop counted(u"", kQuotedCounted, false);
    // Both contracts write the same two quotes; only the reported width differs, 2 when they count
    // and 0 when they do not.
    EXPECT_EQ(counted.writeString(5), (std::pair<std::u16string, double>(u"''", 2.0)));
    UnicodeStringWrapperWithoutDesktop notCounted(u"", kQuotedNotCounted, false);
    EXPECT_EQ(notCounted.writeString(5), (std::pair<std::u16string, double>(u"''", 0.0)));
}

TEST(DisplayWrappers, TheContractIsHeldAsACopy) {
    useDesktop(false);
    std::unique_ptr<io::UnicodeStringWrapper> w;
    {
        // The contract ends with this block, before the wrapper is used; a wrapper that kept a
        // reference to it would read a dead object. The width is 2 letters plus 2 counted
        // delimiters.
        const DisplayContract temporary{true, u"<", u">", false, false};
        w = UnicodeStringWrapperWithoutDesktop::create(u"ab", temporary, false);
    }
    EXPECT_EQ(w->writeString(80), (std::pair<std::u16string, double>(u"<ab>", 4.0)));
}

// A wrapper that shows the text it holds.
template <class Wrapper>
struct Holding : Wrapper {
    using Wrapper::Wrapper;
    // this-> is required because the base depends on the template parameter, and an unqualified
    // name would not be looked up there.
    const std::u16string& held() const { return this->getString(); }
};

// A text given as a temporary, and a wrapper moved, keep their buffer: the
// text is moved, never copied.
TEST(DisplayWrappers, TemporariesAndMovesTakeTheTextAlong) {
    useDesktop(false);
    // Long enough to be stored outside the string object. A short text would sit inside it, and
    // its address would change even with a move, so comparing buffers would prove nothing.
    std::u16string text(100, u'a');
    const char16_t* buffer = text.data();
    Holding<UnicodeStringWrapperWithoutDesktop> w(std::move(text), kPlain, false);
    EXPECT_EQ(w.held().data(), buffer);
    Holding<UnicodeStringWrapperWithoutDesktop> moved(std::move(w));
    EXPECT_EQ(moved.held().data(), buffer);
    EXPECT_EQ(moved.writeString(200).first, std::u16string(100, u'a'));

    std::u16string other(100, u'b');
    const char16_t* otherBuffer = other.data();
    // The desktop variant is checked through both steps at once: the address matches at the end
    // only if neither the construction nor the move copied the text.
    Holding<UnicodeStringWrapperWithDesktop> d(std::move(other), kPlain, false);
    Holding<UnicodeStringWrapperWithDesktop> movedDesktop(std::move(d));
    EXPECT_EQ(movedDesktop.held().data(), otherBuffer);
}

TEST(DisplayWrappers, FactoryPicksTheFrontEnd) {
    useDesktop(false);
    // No wrapper type is named; the front end set just before decides, and the cast shows which
    // one was made. The text confirms it, since the terminal variant cuts at the line feed.
    const auto w = io::UnicodeStringUtilFactory::createWrapper(u"a\nb", kTruncate, false);
    EXPECT_NE(dynamic_cast<UnicodeStringWrapperWithoutDesktop*>(w.get()), nullptr);
    EXPECT_EQ(w->writeStringInStruct(80).first, u"a...");
}

}  // namespace
