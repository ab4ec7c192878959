// The char16_t facets on their own: classification and case mapping per code
// unit, widening and narrowing, and the punctuation of the "C" locale.

#include <foundation/core/io/utf16_locale.hpp>

#include <initializer_list>
#include <locale>
#include <string>

#include <gtest/gtest.h>

namespace {

using foundation::core::io::utf16_locale;
using mask = std::ctype_base::mask;

// The facet belongs to the locale, so the reference is good for as long as the locale returned by
// utf16_locale() lives.
const std::ctype<char16_t>& ct() {
    return std::use_facet<std::ctype<char16_t>>(utf16_locale());
}

TEST(Utf16Facets, LocaleHoldsAllFourFacetsAndClassicHoldsNone) {
    const std::locale& loc = utf16_locale();
    EXPECT_TRUE(std::has_facet<std::ctype<char16_t>>(loc));
    EXPECT_TRUE(std::has_facet<std::numpunct<char16_t>>(loc));
    EXPECT_TRUE(std::has_facet<std::num_put<char16_t>>(loc));
    EXPECT_TRUE(std::has_facet<std::num_get<char16_t>>(loc));
    // The standard gives the classic locale no char16_t versions of these facets. Finding them
    // there would mean that a process-wide locale had been altered.
    EXPECT_FALSE(std::has_facet<std::ctype<char16_t>>(std::locale::classic()));
    EXPECT_FALSE(std::has_facet<std::num_put<char16_t>>(std::locale::classic()));
    // The narrow facets are the classic ones.
    EXPECT_EQ(&std::use_facet<std::ctype<char>>(loc),
              &std::use_facet<std::ctype<char>>(std::locale::classic()));
}

// An initializer_list refers to its array without owning it. The rows must therefore be
// brace-initialised in place, or copy a list that outlives the table, as none does by being
// declared before cases.
struct ClassCase {
    char16_t c;
    std::initializer_list<mask> yes;  // every class listed here holds
    std::initializer_list<mask> no;   // none of these does
};

TEST(Utf16Facets, ClassifiesCodeUnits) {
    using B = std::ctype_base;
    // Covers eight classes; upper, lower and xdigit are not among them.
    const std::initializer_list<mask> none = {B::alpha, B::digit, B::punct, B::space,
                                              B::print, B::graph, B::cntrl, B::blank};
    const ClassCase cases[] = {
        {u'a',
         {B::alpha, B::lower, B::xdigit, B::alnum, B::graph, B::print},
         {B::upper, B::digit, B::space, B::punct, B::cntrl}},
        {u'Z', {B::alpha, B::upper, B::print}, {B::lower, B::xdigit, B::digit}},
        {u'7', {B::digit, B::xdigit, B::alnum, B::graph}, {B::alpha, B::punct}},
        {u' ', {B::space, B::blank, B::print}, {B::graph, B::cntrl, B::alnum}},
        {u'\t', {B::space, B::blank, B::cntrl}, {B::print}},
        {u'\n', {B::space, B::cntrl}, {B::blank, B::print}},
        {u'!', {B::punct, B::graph, B::print}, {B::alnum, B::space}},
        {u'\u00e9',
         {B::alpha, B::lower, B::alnum, B::graph, B::print},
         {B::upper, B::digit, B::space, B::punct}},
        {u'\u00c9', {B::alpha, B::upper}, {B::lower}},
        {u'\u6f22', {B::alpha, B::graph, B::print}, {B::upper, B::lower, B::space, B::punct}},
        {u'\u20ac', {B::punct, B::graph, B::print}, {B::alpha, B::digit}},  // euro sign
        {u'\u0663', {B::graph, B::print}, {B::digit, B::xdigit}},           // only 0-9 are digits
        {u'\u3000', {B::space, B::blank}, {B::graph, B::alpha}},
        {u'\u2028', {B::space}, {B::blank, B::graph}},
        {u'\u00a0', {B::print}, {B::space, B::blank, B::graph}},  // no-break space
        {u'\u0085', {B::cntrl}, {B::print, B::graph}},
        {char16_t{0xD83D}, {}, none},  // halves of a pair belong to no class
        {char16_t{0xDC00}, {}, none},
    };
    for (const ClassCase& k : cases) {
        // A combined mask holds as soon as one of its bits matches: alnum is alpha | digit, so '7'
        // passes through digit alone. In the no list, a combined mask therefore requires all of
        // its bits to be absent.
        for (mask m : k.yes) {
            EXPECT_TRUE(ct().is(m, k.c)) << std::hex << int(k.c) << " mask " << m;
        }
        for (mask m : k.no) {
            EXPECT_FALSE(ct().is(m, k.c)) << std::hex << int(k.c) << " mask " << m;
        }
    }

    // Seven units for the eight-element vec. The range form of is() must store for each unit a
    // mask that agrees with the single-unit form.
    const std::u16string text = u"ab 1\u00e9\u3000!";
    mask vec[8] = {};
    EXPECT_EQ(ct().is(text.data(), text.data() + text.size(), vec), text.data() + text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        for (mask m : {B::alpha, B::space, B::digit, B::punct}) {
            // vec[i] holds all the classes of the unit at once, so one class is picked out with &
            // before comparing.
            EXPECT_EQ((vec[i] & m) != 0, ct().is(m, text[i])) << i;
        }
    }
    const char16_t* b = text.data();
    const char16_t* e = b + text.size();
    // The scans return the first position that fits: the blank is at index 2 and the '1' at 3, and
    // scan_not stops at the blank because it is no letter. Without a match the result is the end
    // pointer.
    EXPECT_EQ(ct().scan_is(B::space, b, e), b + 2);
    EXPECT_EQ(ct().scan_is(B::digit, b, e), b + 3);
    EXPECT_EQ(ct().scan_not(B::alpha, b, e), b + 2);
    EXPECT_EQ(ct().scan_is(B::cntrl, b, e), e);
}

TEST(Utf16Facets, MapsCaseUnitByUnit) {
    // The first of each pair is the input and the second its expected capital; units without a
    // one-unit capital map to themselves. U+00FF shows that a fixed distance will not do:
    // subtracting 0x20 would give U+00DF instead of U+0178.
    const std::pair<char16_t, char16_t> upper[] = {{u'a', u'A'},
                                                   {u'z', u'Z'},
                                                   {u'A', u'A'},
                                                   {u'1', u'1'},
                                                   {u'\u00e9', u'\u00c9'},
                                                   {u'\u00ff', u'\u0178'},
                                                   {u'\u00df', u'\u00df'} /* no one-unit capital */,
                                                   {u'\u03c9', u'\u03a9'},
                                                   {u'\u6f22', u'\u6f22'},
                                                   {char16_t{0xD801}, char16_t{0xD801}}};
    for (auto [lower, up] : upper) {
        EXPECT_EQ(ct().toupper(lower), up) << std::hex << int(lower);
    }
    EXPECT_EQ(ct().tolower(u'\u00c9'), u'\u00e9');
    EXPECT_EQ(ct().tolower(u'Q'), u'q');
    EXPECT_EQ(ct().tolower(u'\u0130'), u'i') << "simple mapping of capital I with dot";
    EXPECT_EQ(ct().tolower(char16_t{0xDC37}), char16_t{0xDC37});

    // The range forms convert in place and unit by unit, so the length cannot change. Both halves
    // of the last character have to come through untouched, or the pair would be destroyed.
    std::u16string s = u"Caf\u00e9 \u00c9t\u00c9 \U0001F600";
    ct().toupper(s.data(), s.data() + s.size());
    EXPECT_EQ(s, u"CAF\u00c9 \u00c9T\u00c9 \U0001F600");
    ct().tolower(s.data(), s.data() + s.size());
    EXPECT_EQ(s, u"caf\u00e9 \u00e9t\u00e9 \U0001F600");
}

TEST(Utf16Facets, WidensAndNarrows) {
    for (int c = 0; c < 0x80; ++c) {
        EXPECT_EQ(ct().widen(static_cast<char>(c)), static_cast<char16_t>(c));
        EXPECT_EQ(ct().narrow(static_cast<char16_t>(c), '?'), static_cast<char>(c));
    }
    // A byte from 0x80 up is no character by itself and widens to U+FFFD. In the other direction a
    // unit from 0x80 up yields the default the caller passed, even when that is '\0'.
    EXPECT_EQ(ct().widen('\x80'), u'\uFFFD');
    EXPECT_EQ(ct().widen('\xFF'), u'\uFFFD');
    EXPECT_EQ(ct().narrow(u'\u0080', '?'), '?');
    EXPECT_EQ(ct().narrow(u'\uFFFD', '\0'), '\0');

    // The ranges stop at 5 and so leave out the terminator. Widening looks at one byte at a time,
    // not at UTF-8: the two bytes of U+00E9 become two U+FFFD, which then narrow to two '*'.
    const char narrow[] = "a-Z\xC3\xA9";
    char16_t wide[5] = {};
    EXPECT_EQ(ct().widen(narrow, narrow + 5, wide), narrow + 5);
    EXPECT_EQ(std::u16string(wide, 5), u"a-Z\uFFFD\uFFFD");
    char back[5] = {};
    EXPECT_EQ(ct().narrow(wide, wide + 5, '*', back), wide + 5);
    EXPECT_EQ(std::string(back, 5), "a-Z**");
}

TEST(Utf16Facets, PunctuationOfTheCLocale) {
    const auto& np = std::use_facet<std::numpunct<char16_t>>(utf16_locale());
    EXPECT_EQ(np.decimal_point(), u'.');
    EXPECT_EQ(np.thousands_sep(), u',');
    // Empty grouping means that digits are never grouped, so the comma above is not written into
    // numbers.
    EXPECT_EQ(np.grouping(), "");
    EXPECT_EQ(np.truename(), u"true");
    EXPECT_EQ(np.falsename(), u"false");

    // Facets made elsewhere behave the same and clean up after themselves.
    const std::locale own(std::locale::classic(), new std::numpunct_byname<char16_t>("C"));
    EXPECT_EQ(std::use_facet<std::numpunct<char16_t>>(own).decimal_point(), u'.');
    EXPECT_EQ(std::use_facet<std::numpunct<char16_t>>(own).falsename(), u"false");
    // A facet created with the default reference count is deleted by the last locale that holds
    // it, so the bare new needs no delete. This locale also shares the numpunct of own.
    const std::locale more(own, new std::ctype<char16_t>);
    EXPECT_TRUE(std::use_facet<std::ctype<char16_t>>(more).is(std::ctype_base::digit, u'4'));
}

}  // namespace
