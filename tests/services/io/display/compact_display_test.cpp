// The compact one-line display of dense and sparse vectors: the full text,
// the shortened text with its size text, the verdict that nothing fits, and
// the refusals of arrays that are not numeric.

#include <services/io/display/compact_display.hpp>

#include <complex>
#include <cstdint>
#include <limits>
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <services/io/text/hotlinks.hpp>
#include <services/io/settings/CmdWinSettings.hpp>
#include <services/state/java.hpp>
#include <settings/in_orvane/Settings.hpp>

#include "support/arrays.hpp"
#include "support/vm.hpp"

namespace {

using matrix::array_ptr;
using services::io::ContainerDisplayContract;
using services::io::PrintFormat;
using services::io::impl::CompactDisplayOutput;
using services::io::impl::ioTryToWriteVectorHelper;
using testsupport::dense;
using testsupport::sparse;
using cd = std::complex<double>;

constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// The terminal's ellipsis "..." (width 3) for this process.
void useTerminal() {
    // The ellipsis depends on the Java support state, so that is set before the first request for
    // it. A failed ASSERT here returns from this helper only, and the calling test carries on.
    svJavaSetSupport(JOI_None);
    ASSERT_EQ(std::get<0>(GetEllipsisCharacterInUse()), u"...");
}

// Kind 0 lets the writer shorten a vector that is too long; kind 2 asks for the whole text or
// nothing. The separator width of 1 is what every expected width below counts between two
// elements.
ContainerDisplayContract contract(std::uint32_t kind = 0,
                                  PrintFormat format = services::io::PrintFormatShort) {
    ContainerDisplayContract c;
    c.displayKind = kind;
    c.printFormat = format;
    c.elementSeparatorWidth = 1.0;
    return c;
}

// The outcome as one comparable value.
struct Outcome {
    // The kind is not reported by the writer itself: show derives it from the flags and from
    // whether there is a size text.
    enum Kind { full, shortened, exceeds } kind;
    std::u16string text;
    double width;
    std::u16string size;
    // Widths are compared exactly as doubles, which works because the expected ones are whole
    // numbers.
    bool operator==(const Outcome&) const = default;
};
// Lets gtest print an Outcome when a comparison fails. Each UTF-16 unit is narrowed to one char,
// so only ASCII text stays readable.
std::ostream& operator<<(std::ostream& os, const Outcome& o) {
    return os << o.kind << " \"" << std::string(o.text.begin(), o.text.end()) << "\" " << o.width
              << " \"" << std::string(o.size.begin(), o.size.end()) << "\"";
}

// Runs the writer and checks the rules that hold for every result before reducing it to an
// Outcome. A refused array throws out of the call, so none of the checks below run for it.
Outcome show(const oxArray* array, double width, const ContainerDisplayContract& c = contract()) {
    const CompactDisplayOutput out = ioTryToWriteVectorHelper(array, width, c);
    // Exactly one of the two flags must be set: either there is a text or nothing fits.
    EXPECT_NE(out.hasDisplayText, out.exceedsWidth);
    EXPECT_TRUE(out.extraText.empty());
    if (out.exceedsWidth) {
        EXPECT_TRUE(out.displayText.empty());
        return {Outcome::exceeds, {}, 0.0, {}};
    }
    // An empty size text means that all elements were written; a shortened text comes with one,
    // such as "1x100 double".
    return {out.sizeText.empty() ? Outcome::full : Outcome::shortened, out.displayText,
            out.displayWidth, out.sizeText};
}

const Outcome kExceeds{Outcome::exceeds, {}, 0.0, {}};

TEST(DisplayCompact, ShortenedWithEllipsisAndSizeText) {
    useTerminal();
    const array_ptr sevens = dense<double>(std::vector<double>(100, 7.0));
    // Five sevens with their blanks take 9, and the ellipsis and size text add 20, so the width is
    // 29. A sixth seven would need 31, over the limit of 30. The display text ends in a blank, and
    // the size text is returned separately without its parentheses.
    EXPECT_EQ(show(sevens.get(), 30),
              (Outcome{Outcome::shortened, u"7 7 7 7 7 ... ", 29.0, u"1x100 double"}));
    // Whole or nothing: never the shortened form.
    EXPECT_EQ(show(sevens.get(), 30, contract(2)), kExceeds);
    // No limit.
    std::u16string all = u"7";
    // One hundred digits and 99 separators give the width of 199 expected below.
    for (int i = 1; i < 100; ++i) {
        all += u" 7";
    }
    EXPECT_EQ(show(sevens.get(), kInf), (Outcome{Outcome::full, all, 199.0, {}}));
}

// The shortened form of 100 sevens needs the kept text plus " ... " and the
// size text "(1x100 double)" with its separator: 20 beyond the kept text. A
// width exactly that of a form takes it; one below gives the next shorter.
TEST(DisplayCompact, ShortenedFormExactlyTheWidthFits) {
    useTerminal();
    const array_ptr sevens = dense<double>(std::vector<double>(100, 7.0));
    // Each further seven costs 2, so the possible widths are 21 for one seven, 27 for four and 29
    // for five. A limit of 28.5 therefore falls back to 27, and 20.5 is below even the shortest
    // form.
    const struct {
        double width;
        Outcome expected;
    } rows[] = {
        {29, {Outcome::shortened, u"7 7 7 7 7 ... ", 29.0, u"1x100 double"}},
        {28.5, {Outcome::shortened, u"7 7 7 7 ... ", 27.0, u"1x100 double"}},
        {27, {Outcome::shortened, u"7 7 7 7 ... ", 27.0, u"1x100 double"}},
        {22, {Outcome::shortened, u"7 ... ", 21.0, u"1x100 double"}},
        {21, {Outcome::shortened, u"7 ... ", 21.0, u"1x100 double"}},
        {20.5, kExceeds},
    };
    for (const auto& r : rows) {
        EXPECT_EQ(show(sevens.get(), r.width), r.expected) << r.width;
    }
}

TEST(DisplayCompact, FullTextExactlyTheWidthFits) {
    useTerminal();
    const array_ptr six = dense<double>({1, 2, 3, 4, 5, 6});
    // Six digits and five separators make 11. The whole text fits, so no room is needed for an
    // ellipsis or size text, and both kinds give the same result.
    EXPECT_EQ(show(six.get(), 11), (Outcome{Outcome::full, u"1 2 3 4 5 6", 11.0, {}}));
    EXPECT_EQ(show(six.get(), 11, contract(2)), (Outcome{Outcome::full, u"1 2 3 4 5 6", 11.0, {}}));
    // One less: the kept part and the size text "(1x6 double)" need more than 10.
    EXPECT_EQ(show(six.get(), 10), kExceeds);
}

TEST(DisplayCompact, EmptyAndSingleElements) {
    useTerminal();
    const array_ptr empty = dense<double>({});
    // An empty vector needs no room, so width 0 is enough and counts as a full text. A negative
    // width is still refused.
    EXPECT_EQ(show(empty.get(), 0), (Outcome{Outcome::full, u"", 0.0, {}}));
    EXPECT_EQ(show(empty.get(), -1), kExceeds);
    const array_ptr one = dense<double>({12345.678});
    // A lone element is written even when it is wider than the limit: the text takes 10 where 3
    // were given. Only kind 2 holds it to the limit.
    EXPECT_EQ(show(one.get(), 3), (Outcome{Outcome::full, u"1.2346e+04", 10.0, {}}));
    EXPECT_EQ(show(one.get(), 3, contract(2)), kExceeds);
}

TEST(DisplayCompact, WidthsWithoutMeaningNeverFit) {
    useTerminal();
    const array_ptr two = dense<double>({1, 2});
    // NaN makes every ordered comparison false, so a limit check has to be phrased so that NaN
    // ends up as not fitting.
    EXPECT_EQ(show(two.get(), kNaN), kExceeds);
    EXPECT_EQ(show(two.get(), -kInf), kExceeds);
    EXPECT_EQ(show(two.get(), -0.5), kExceeds);
}

TEST(DisplayCompact, NoElementKeptAfterTheFirstThatFailed) {
    useTerminal();
    std::vector<double> values(20, 4.0);
    values[0] = 1;
    values[1] = 2;
    // The third element takes eight characters or more, so keeping it needs at least 12 + 19 = 31
    // of the 30 allowed. The fours after it would fit again ("1 2 4" needs 24), but skipping an
    // element would show a vector that does not exist, so the text stops at "1 2".
    values[2] = 33333333;
    EXPECT_EQ(show(dense<double>(values).get(), 30),
              (Outcome{Outcome::shortened, u"1 2 ... ", 22.0, u"1x20 double"}));
}

TEST(DisplayCompact, EachElementHasItsOwnNotation) {
    useTerminal();
    // No common scale or format is chosen for the vector: 1 stays a bare integer beside 1.2346e+04
    // and 0.5000. The widths are 1 + 10 + 6 plus two separators, 19 in all.
    EXPECT_EQ(show(dense<double>({1, 12345.678, 0.5}).get(), 80),
              (Outcome{Outcome::full, u"1 1.2346e+04 0.5000", 19.0, {}}));
    EXPECT_EQ(
        show(dense<double>({12345.678, 2}).get(), 80, contract(0, services::io::PrintFormatLong)),
        (Outcome{Outcome::full, u"1.234567800000000e+04 2", 23.0, {}}));
}

TEST(DisplayCompact, ElementKinds) {
    useTerminal();
    // The largest uint64 value has no exact double, so its row passes only if integers are written
    // without a detour through floating point.
    const struct {
        array_ptr array;
        std::u16string text;
    } cases[] = {
        {dense<std::int8_t>({1, -2}), u"1 -2"},
        {dense<std::uint64_t>({18446744073709551615ull}), u"18446744073709551615"},
        {dense<float>({0.5f, 3.0f}), u"0.5000 3"},
        {dense<bool>({true, false}), u"1 0"},
        // Blanks inside an element stay.
        {dense<cd>({cd(1, -2), cd(0, 1)}), u"1.0000 - 2.0000i 0.0000 + 1.0000i"},
        {dense<std::complex<std::int16_t>>({{1, 2}}), u"1 +   2i"},
    };
    for (const auto& c : cases) {
        const Outcome o = show(c.array.get(), 80);
        EXPECT_EQ(o.text, c.text);
        // All these texts are ASCII, one column per character, so the width must equal the number
        // of UTF-16 units, inner blanks included.
        EXPECT_EQ(o.width, static_cast<double>(c.text.size()));
    }
}

TEST(DisplayCompact, ZeroUnderPlusIsAnEmptyElement) {
    useTerminal();
    // The zero contributes no character but keeps both of its separators, hence two blanks between
    // the signs and a width of 4.
    EXPECT_EQ(show(dense<double>({1, 0, -2}).get(), 80, contract(0, services::io::PrintFormatPlus)),
              (Outcome{Outcome::full, u"+  -", 4.0, {}}));
}

TEST(DisplayCompact, LogicalWordsWhenTheSettingIsOn) {
    useTerminal();
    auto root = settings::core::Settings::createRoot();
    settings::core::addFactoryTree(*root);
    // The settings tree is filled and installed before the machine starts and before
    // getCmdWinSettings is asked for the settings object, whose flag the display then reads.
    settings::in_orvane::setSettingsRoot(ovutil::contextmgr::BlessedOvrID, root);
    testsupport::ActiveVm vm;
    services::io::getCmdWinSettings()->setUseTrueFalse(true);
    EXPECT_EQ(show(dense<bool>({true, false}).get(), 80).text, u"true false");
    // Only the middle position is stored; the two others have no entry and still have to be
    // written as words.
    EXPECT_EQ(show(sparse<bool>(1, 3, {{0, 1, true}}).get(), 80).text, u"false true false");
    // "+" and hex keep their own forms.
    EXPECT_EQ(
        show(dense<bool>({true, false, true}).get(), 80, contract(0, services::io::PrintFormatPlus))
            .text,
        u"+  +");
    EXPECT_EQ(
        show(dense<bool>({true, false}).get(), 80, contract(0, services::io::PrintFormatHex)).text,
        u"1 0");
}

TEST(DisplayCompact, SparseVectorsShowEveryPosition) {
    useTerminal();
    // Two stored entries are shown as eight positions: eight digits and seven separators make 15.
    // Positions run down the columns, so in the 2-by-2 case the entry at row 1, column 0 comes
    // second and the one at row 0, column 1 third.
    EXPECT_EQ(show(sparse<double>(1, 8, {{0, 2, 5.0}, {0, 7, 7.0}}).get(), 80),
              (Outcome{Outcome::full, u"0 0 5 0 0 0 0 7", 15.0, {}}));
    EXPECT_EQ(show(sparse<double>(1, 3, {}).get(), 80).text, u"0 0 0");
    // Down the first column, then the second.
    EXPECT_EQ(show(sparse<double>(2, 2, {{1, 0, 3.0}, {0, 1, 4.0}}).get(), 80).text, u"0 3 4 0");
    EXPECT_EQ(show(sparse<bool>(1, 2, {{0, 1, true}}).get(), 80).text, u"0 1");
    EXPECT_EQ(show(sparse<cd>(1, 2, {{0, 0, cd(1, 1)}}).get(), 80).text,
              u"1.0000 + 1.0000i 0.0000 + 0.0000i");
    // A 1-by-1 matrix without stored entries still has one position, so it shows a complex zero
    // rather than the empty text.
    EXPECT_EQ(show(sparse<std::complex<float>>(1, 1, {}).get(), 80).text, u"0.0000 + 0.0000i");
    EXPECT_EQ(show(sparse<float>(1, 2, {{0, 0, 0.25f}}).get(), 80).text, u"0.2500 0");
}

TEST(DisplayCompact, EmptySparseMatrices) {
    useTerminal();
    // Either dimension being zero leaves no positions, and the result is the empty full text
    // whether the width is 0 or more.
    for (const auto& [m, n] : {std::pair<int, int>{0, 5}, {5, 0}}) {
        const array_ptr empty = sparse<double>(m, n, {});
        EXPECT_EQ(show(empty.get(), 0), (Outcome{Outcome::full, u"", 0.0, {}}));
        EXPECT_EQ(show(empty.get(), 7), (Outcome{Outcome::full, u"", 0.0, {}}));
    }
}

TEST(DisplayCompact, LongSparseVectorIsShortenedFromItsFirstPositions) {
    useTerminal();
    // The first stored entry lies at position 500, so the kept part consists of zeros that have no
    // entry. "0 0 0" takes 5, and " ... " with "(1x1000000 double)" and its separator takes 24,
    // giving 29; a fourth zero would need 31.
    const array_ptr longRow = sparse<double>(1, 1000000, {{0, 500, 1.0}, {0, 999999, 2.0}});
    EXPECT_EQ(show(longRow.get(), 30),
              (Outcome{Outcome::shortened, u"0 0 0 ... ", 29.0, u"1x1000000 double"}));
}

TEST(DisplayCompact, ArraysThatAreNotNumericAreRefused) {
    useTerminal();
    const array_ptr text = matrix::create(u"ab");
    // A class that cannot be shown is an error for the caller, kept apart from the verdict that
    // the text is too wide.
    EXPECT_THROW(show(text.get(), 80), std::invalid_argument);
    const array_ptr cell = matrix::from_orvane(oxCreateCellMatrix(1, 2));
    EXPECT_THROW(show(cell.get(), 80), std::invalid_argument);
}

}  // namespace
