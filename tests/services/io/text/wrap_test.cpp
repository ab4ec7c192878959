// Wrapping and cutting of text to a width, measured in display columns.

#include <services/io/text/wrap.hpp>

#include <string>

#include <gtest/gtest.h>

#include <ut/hotlinks.hpp>

#include "services/io/text/wrap_internal.hpp"

namespace {

using services::io::detail::ioPrepareTextForDisplay;
using services::io::detail::ioWrapStringToWidth;

// Checks how text is broken into lines or cut to one line, with widths counted in display columns
// that may be fractional. The wrap helper picks the multi-line mode without the desktop's
// characters; other tests call the measuring and cutting functions directly. Markup counts as
// ordinary characters unless the hyperlink switch is on, so tests that turn it on turn it off
// again.
std::u16string wrap(const std::u16string& text, int width) {
    return ioWrapString(text, width, false, false);
}

struct WrapCase {
    const char16_t* text;
    int width;
    const char16_t* wrapped;
};

TEST(TextWrap, WrapModeExactTexts) {
    // Blanks at a break disappear, an indent is repeated on the following lines with a tab turned
    // into four blanks, and a word wider than the line stays whole. Width 0 breaks at each blank.
    // Wide characters break without blanks: three take about 4.85 of 5 columns, and a fourth would
    // need 6.47.
    const WrapCase cases[] = {
        {u"The quick brown fox jumps over the lazy dog", 10,
         u"The quick\nbrown fox\njumps over\nthe lazy\ndog"},
        {u"hello world", 11, u"hello world"},
        {u"hello world", 10, u"hello\nworld"},
        {u"   indented text that is long enough to wrap around", 20,
         u"   indented text\n   that is long\n   enough to wrap\n   around"},
        {u"\tabc def ghi jkl", 8, u"\tabc\n    def\n    ghi\n    jkl"},
        {u"averyveryverylongwordwithoutspaces and more", 10,
         u"averyveryverylongwordwithoutspaces\nand more"},
        {u"trailing spaces     ", 10, u"trailing\nspaces"},
        {u"line one\nline two is longer than width", 12,
         u"line one\nline two is\nlonger than\nwidth"},
        {u"x\n\ny", 10, u"x\n\ny"},
        {u"ends in a line feed\n", 40, u"ends in a line feed\n"},
        {u"a  b  c", 3, u"a\nb\nc"},
        {u"  ", 1, u""},
        {u"", 10, u""},
        {u"\u0301", 10, u""},
        {u"abc\b\bX", 20, u"aX"},
        {u"ab\b", 20, u"a"},
        {u"one two three", 0, u"one\ntwo\nthree"},
        {u"\u4e00\u4e01\u4e02\u4e03\u4e04\u4e05\u4e06\u4e07", 5,
         u"\u4e00\u4e01\u4e02\n\u4e03\u4e04\u4e05\n\u4e06\u4e07"},
    };
    for (const WrapCase& c : cases) {
        // Narrows each character for the trace label only; the comparison below uses the original
        // text.
        SCOPED_TRACE(std::string(c.text, c.text + std::char_traits<char16_t>::length(c.text)));
        EXPECT_EQ(wrap(c.text, c.width), c.wrapped);
    }
}

TEST(TextWrap, LeadingBackspacesStayAndMeasureOneColumnEach) {
    // There is nothing before these backspaces to erase, so they stay in the text: 2 + 2 = 4
    // columns.
    EXPECT_EQ(ioWrapStringToWidth(u"\b\bab", 4, 100, true, false),
              std::make_pair(std::u16string(u"\b\bab"), 4.0));
}

TEST(TextWrap, WideCharactersMeasureTheGoldenRatio) {
    EXPECT_DOUBLE_EQ(ioWrappedLength(u"\u4e00\u4e00\u4e00", false), 3 * 1.6180339887498949);
    EXPECT_DOUBLE_EQ(ioWrappedLength(u"\uff21b", false), 1.6180339887498949 + 1);
    // Enclosed alphanumerics are ambiguous and count as wide; arrows as one.
    EXPECT_DOUBLE_EQ(ioWrappedLength(u"\u2460\u2192", false), 1.6180339887498949 + 1);
}

struct CutCase {
    const char16_t* text;
    int width;
    bool desktop;
    const char16_t* shown;
    // For a cut text this is not the width of what is shown: with a limit of 10 it is 11, one
    // column past the limit.
    double measured;
};

TEST(TextWrap, SingleLineModeCutsWithTheFrontEndsEllipsis) {
    // The ellipsis is paid for out of the width: 7 letters and blanks plus three dots, or 9 plus
    // one character, both make 10. A tab is shown as an arrow of two columns or, on the desktop,
    // of one.
    const CutCase cases[] = {
        {u"The quick brown fox jumps", 10, false, u"The qui...", 11.0},
        {u"The quick brown fox jumps", 10, true, u"The quick\u2026", 11.0},
        {u"a\tb", 10, false, u"a->b", 4.0},
        {u"a\tb", 10, true, u"a\u2192b", 3.0},
        {u"short", 10, false, u"short", 5.0},
    };
    for (const CutCase& c : cases) {
        const std::u16string text(c.text);
        SCOPED_TRACE(std::string(text.begin(), text.end()) + (c.desktop ? " desktop" : ""));
        EXPECT_EQ(ioWrapString(text, c.width, true, c.desktop), c.shown);
        const auto [shown, width] =
            ioWrapStringToWidth(text.data(), text.size(), c.width, true, c.desktop);
        EXPECT_EQ(shown, c.shown);
        EXPECT_DOUBLE_EQ(width, c.measured);
    }
}

TEST(TextWrap, FittingTextIsNotTruncated) {
    const std::u16string text = u"short";
    services::io::detail::LineWrapState state(text.data(), text.size(), 10, true, false, false);
    // The wrapping has to run before truncated is asked, since it decides whether anything is cut.
    EXPECT_EQ(state.wrapAll(), u"short");
    EXPECT_FALSE(state.truncated());
}

TEST(TextWrap, CutInsideALinkKeepsItsClosingTag) {
    utSetHotLinks(true);
    const std::u16string text = u"<a href=\"orvane:doc\">long link text</a>";
    // Two letters and three dots fill the 5 columns. The closing tag is kept behind them, as the
    // link would otherwise run on into later text.
    EXPECT_EQ(ioWrapString(text, 5, true, false), u"<a href=\"orvane:doc\">lo...</a>");
    utSetHotLinks(false);
}

TEST(TextWrap, MarkupTakesNoColumnsWhileHyperlinksAreShown) {
    const std::u16string text = u"see <a href=\"orvane:x\">plot</a> and <strong>bold</strong> now";
    // The visible words take 21 columns. The second argument decides here whether tags count,
    // whereas wrapping follows the switch, which is turned on only below.
    EXPECT_DOUBLE_EQ(ioWrappedLength(text, true), 21.0);
    EXPECT_DOUBLE_EQ(ioWrappedLength(text, false), static_cast<double>(text.size()));
    utSetHotLinks(true);
    // The first two lines show 8 columns each, and adding the next word would make 12.
    EXPECT_EQ(wrap(text, 10), u"see <a href=\"orvane:x\">plot</a>\nand <strong>bold</strong>\nnow");
    utSetHotLinks(false);
}

TEST(TextWrap, WrappedLengthOfTwoLines) {
    // The line feed counts as one column: 2 + 1 + 2.
    EXPECT_DOUBLE_EQ(ioWrappedLength(u"ab\ncd", false), 5.0);
}

TEST(TextWrap, WidthMinusOneIsTheWindowWidthLessOne) {
    const std::u16string words(39, u'x');
    const std::u16string text = words + u" " + words + u" " + words;
    // Two words and a blank take 39 + 1 + 39 = 79 columns and must fit; the third would bring the
    // line to 119.
    EXPECT_EQ(ioWrapString(text, -1, false, false), words + u" " + words + u"\n" + words);
}

TEST(TextWrap, PrepareForDisplayRemovesBackspacesAndShowsControls) {
    std::u16string text = u"ab\bc\td\ne";
    // Works on the string in place. The letter before the backspace goes along with it, and the
    // tab and line feed become visible signs.
    ioPrepareTextForDisplay(text, true, true);
    EXPECT_EQ(text, u"ac\u2192d\u21B5e");
    text = u"ab\bc\td";
    // With both flags off the tab stays as it is, but backspaces are still resolved.
    ioPrepareTextForDisplay(text, false, false);
    EXPECT_EQ(text, u"ac\td");
}

TEST(TextWrap, PooledIteratorsComeBackAndServeAgain) {
    // Repeats the same wrap so that later rounds can meet an iterator used before; one returned
    // with leftover state would change the result. Two wide characters take 3.24 of the 4 columns,
    // three would take 4.85.
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(wrap(u"\u4e00\u4e01\u4e02\u4e03", 4), u"\u4e00\u4e01\n\u4e02\u4e03");
    }
}

}  // namespace
