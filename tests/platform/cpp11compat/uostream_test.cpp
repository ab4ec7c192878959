// The UTF-16 stream classes: construction with and without a buffer, shared
// ownership, moves, line ends, text outside ASCII, extraction, and plain
// standard streams made ready with imbue_utf16.

#include <foundation/core/io/uostream.hpp>

#include <iomanip>
#include <iterator>
#include <limits>
#include <locale>
#include <memory>
#include <sstream>
#include <string>
#include <utility>

#include <boost/make_shared.hpp>
#include <gtest/gtest.h>

namespace {

using foundation::core::io::imbue_utf16;
using foundation::core::io::uistream;
using foundation::core::io::uostream;
using foundation::core::io::uostringstream;
using foundation::core::io::ustreambuf;
using foundation::core::io::ustring;
using foundation::core::io::ustringstream;
using foundation::core::io::utf16_locale;
using foundation::core::io::with_utf16_facets;

// A string buffer that counts its syncs and imbues and reports its death.
class ProbeBuf : public std::basic_stringbuf<char16_t> {
  public:
    // With the default null pointer the destruction goes unreported. Otherwise the flag must
    // outlive the buffer, so the tests declare it first.
    explicit ProbeBuf(bool* destroyed = nullptr) : destroyed_(destroyed) {}
    ~ProbeBuf() override {
        if (destroyed_) {
            *destroyed_ = true;
        }
    }
    int syncs = 0;
    int imbues = 0;

  protected:
    // Reports success without calling the base class, since only the count matters.
    int sync() override {
        ++syncs;
        return 0;
    }
    // A stream's imbue() passes the locale on to its buffer, so a count above 0 reveals that the
    // stream imbued a buffer it was given.
    void imbue(const std::locale& loc) override {
        ++imbues;
        std::basic_stringbuf<char16_t>::imbue(loc);
    }

  private:
    bool* destroyed_;
};

TEST(Uostream, EndlWidenAndNarrowText) {
    uostringstream s;
    s << u"a" << std::endl << 'b' << "c d" << std::ends << 7;
    // std::ends writes a NUL, so the expected text needs its length, 8, spelled out. The literal
    // is split because \07 would be read as one octal escape.
    EXPECT_EQ(s.str(), ustring(u"a\nbc d\0"
                               u"7",
                               8));
    EXPECT_EQ(s.widen('x'), u'x');
    EXPECT_EQ(s.widen('\n'), u'\n');
    EXPECT_EQ(s.widen('\xC3'), u'\uFFFD') << "a byte outside ASCII has no UTF-16 unit of its own";
    EXPECT_EQ(s.narrow(u'q', '?'), 'q');
    EXPECT_EQ(s.narrow(u'\u00e9', '?'), '?');
    EXPECT_EQ(s.fill(), u' ');
}

TEST(Uostream, TextOutsideAsciiPassesUnchanged) {
    const ustring text = u"caf\u00e9 \u6f22\u5b57 \U0001F600!";  // é, two CJK, a surrogate pair
    // Nine characters, two of them blanks, take one unit each and the last symbol before the '!'
    // takes two. The widths further down depend on this 11.
    ASSERT_EQ(text.size(), 11u);
    uostringstream s;
    // Covers three separate inserters: string, single unit and pointer to a terminated text.
    s << text << u'\u00e9' << text.c_str();
    EXPECT_EQ(s.str(), text + u'\u00e9' + text);

    // Field widths count UTF-16 code units, as the standard streams do.
    uostringstream padded;
    // 15 - 11 gives four blanks in front and 14 - 11 three dots behind. The bars are not padded
    // because each setw serves one insertion.
    padded << std::setw(15) << text << '|' << std::left << std::setfill(u'\u00b7') << std::setw(14)
           << text << '|';
    EXPECT_EQ(padded.str(), u"    " + text + u"|" + text + u"\u00b7\u00b7\u00b7|");
}

TEST(Uostream, DefaultConstructedGetsItsBufferLater) {
    uostream s;
    EXPECT_EQ(s.rdbuf(), nullptr);
    EXPECT_TRUE(s.bad());
    s << 12 << u"lost";  // no buffer: nothing happens, nothing crashes

    std::basic_stringbuf<char16_t> buffer;
    // Setting a buffer through rdbuf() also clears the error state, which is why the stream is
    // good afterwards. What was written before is lost, not delivered late.
    s.rdbuf(&buffer);
    EXPECT_TRUE(s.good());
    s << std::setw(5) << std::setfill(u'0') << 42 << u' ' << std::fixed << std::setprecision(2)
      << 3.14159 << std::endl;
    EXPECT_EQ(buffer.str(), u"00042 3.14\n");
}

TEST(Uostream, OverABufferItDoesNotOwn) {
    // Declared outside the block so that it can be inspected after the stream is gone.
    ProbeBuf buffer;
    {
        uostream s(&buffer);
        EXPECT_TRUE(s.good());
        EXPECT_EQ(s.rdbuf(), &buffer);
        // std::flush causes the single sync expected below; 48879 is 0xbeef.
        s << u"x=" << -1.5e-7 << u' ' << std::hex << 48879 << std::flush;
        EXPECT_EQ(buffer.syncs, 1);
    }
    EXPECT_EQ(buffer.str(), u"x=-1.5e-07 beef");
    EXPECT_EQ(buffer.syncs, 1) << "destruction does not flush";
    EXPECT_EQ(buffer.imbues, 0) << "the buffer is not imbued";
}

TEST(Uostream, SharesOwnershipOfItsBuffer) {
    bool destroyed = false;
    auto buffer = boost::make_shared<ProbeBuf>(&destroyed);
    ProbeBuf* raw = buffer.get();
    // The converted pointer shares the count with buffer, so after buffer.reset() the stream is
    // the only owner and raw stays valid until s.reset(). The unique_ptr lets the test choose when
    // the stream dies.
    auto s = std::make_unique<uostream>(boost::shared_ptr<ustreambuf>(buffer));
    buffer.reset();
    EXPECT_FALSE(destroyed);
    *s << true << u' ' << std::boolalpha << false << u' ' << 10u;
    EXPECT_EQ(raw->str(), u"1 false 10");
    EXPECT_EQ(raw->imbues, 0);
    s.reset();
    EXPECT_TRUE(destroyed);
}

TEST(Uostream, MoveConstructionTakesStateAndBuffer) {
    bool destroyed = false;
    auto buffer = boost::make_shared<ProbeBuf>(&destroyed);
    ProbeBuf* raw = buffer.get();
    // Moving buffer in leaves the stream as the sole owner, so the destroyed flag would show at
    // once if the move below dropped the buffer.
    uostream source{boost::shared_ptr<ustreambuf>(std::move(buffer))};
    source << std::hex << std::uppercase;
    source.fill(u'*');

    uostream target(std::move(source));
    EXPECT_EQ(target.rdbuf(), raw);
    // Base, case and fill were set on source only: 255 as **FF in width 4 proves that the move
    // carried them over.
    target << std::setw(4) << 255;
    EXPECT_EQ(raw->str(), u"**FF");

    // The source must let go of the buffer, or a later write would still reach it. With no buffer
    // it is bad, and with an empty exception mask the writes that follow do nothing and do not
    // throw.
    EXPECT_EQ(source.rdbuf(), nullptr);
    EXPECT_TRUE(source.bad());
    EXPECT_EQ(source.exceptions(), std::ios_base::goodbit);
    source << 1 << u"ignored";
    EXPECT_EQ(raw->str(), u"**FF");
    EXPECT_FALSE(destroyed);
}

TEST(Uostream, MoveAssignmentReleasesTheOldBuffer) {
    bool oldDestroyed = false;
    bool newDestroyed = false;
    auto oldBuffer = boost::make_shared<ProbeBuf>(&oldDestroyed);
    auto newBuffer = boost::make_shared<ProbeBuf>(&newDestroyed);
    ProbeBuf* raw = newBuffer.get();

    // Each stream is the only owner of its buffer, so the two flags show exactly when a buffer is
    // released.
    uostream target{boost::shared_ptr<ustreambuf>(std::move(oldBuffer))};
    uostream source{boost::shared_ptr<ustreambuf>(std::move(newBuffer))};
    source << std::showpos;
    // The mask has to travel to target with the rest of the state. The source turns bad in the
    // move, and that must not throw even though badbit was in its mask.
    source.exceptions(std::ios_base::badbit);

    target = std::move(source);
    // The old buffer has to go during the assignment itself, not when target is destroyed.
    EXPECT_TRUE(oldDestroyed);
    EXPECT_FALSE(newDestroyed);
    EXPECT_EQ(target.rdbuf(), raw);
    EXPECT_EQ(target.exceptions(), std::ios_base::badbit);
    target << 5;
    EXPECT_EQ(raw->str(), u"+5");
    EXPECT_TRUE(source.bad());
    EXPECT_EQ(source.rdbuf(), nullptr);
}

TEST(Uostream, StringStreamsAreReadyAndMovable) {
    // ate starts writing at the end of the initial text; without it the 1 would overwrite the 'a'
    // and give 1bc.
    uostringstream out(u"abc", std::ios_base::ate);
    out << 1;
    EXPECT_EQ(out.str(), u"abc1");
    uostringstream moved(std::move(out));
    moved << 2.5f;
    EXPECT_EQ(moved.str(), u"abc12.5");
    uostringstream assigned;
    // The write position moves along with the text, so each stream continues where the last one
    // stopped. The narrow 'z' is widened and padded to three units.
    assigned = std::move(moved);
    assigned << std::setw(3) << 'z';
    EXPECT_EQ(assigned.str(), u"abc12.5  z");

    ustringstream io;
    io << 17 << u' ' << -2.75;
    int i = 0;
    double d = 0;
    io >> i >> d;
    EXPECT_EQ(i, 17);
    EXPECT_EQ(d, -2.75);
    ustringstream io2(std::move(io));
    // Reading -2.75 ran into the end of the text and set eofbit, which moved along with the state;
    // without clear() the next insertion would be refused. Reading does not shift the write
    // position, so +3 is appended.
    io2.clear();
    io2 << u"+3";
    EXPECT_EQ(io2.str(), u"17 -2.75+3");
}

TEST(Uostream, PlainStandardStreamWorksAfterImbueUtf16) {
    std::basic_ostringstream<char16_t> s;
    // Built under a classic global locale, the stream has no char16_t facets until this call,
    // which also gives it the blank as fill.
    imbue_utf16(s);
    EXPECT_EQ(s.fill(), u' ');
    s << 42 << std::setw(5) << 7 << u' ' << 1e-3 << u' ' << std::hex << std::showbase << 255ull
      << std::endl;
    EXPECT_TRUE(s.good());
    EXPECT_EQ(s.str(), u"42    7 0.001 0xff\n");
}

TEST(Uostream, GlobalLocaleIsLeftAlone) {
    (void)utf16_locale();
    uostringstream ready;  // the library is loaded and in use
    ready << 1;
    // std::locale() copies the current global locale, so this depends on the other tests putting
    // the classic one back after changing it.
    EXPECT_FALSE(std::has_facet<std::ctype<char16_t>>(std::locale()));
    EXPECT_EQ(std::locale().name(), std::locale::classic().name());

    // So a UTF-16 stream that nobody imbued cannot format numbers.
    std::basic_ostringstream<char16_t> plain;
    // The missing num_put makes the insertion fail inside the stream, which records it as badbit;
    // it does not throw because the exception mask is empty.
    plain << 42;
    EXPECT_TRUE(plain.bad());
    EXPECT_EQ(plain.str(), u"");
}

TEST(Uostream, ImbueUtf16KeepsTheStreamsOtherFacetsAndItsFill) {
    // Replaces the narrow numpunct only, so it can serve as a marker: it has to survive
    // imbue_utf16 and yet leave UTF-16 numbers with a point.
    struct Comma : std::numpunct<char> {
        char do_decimal_point() const override { return ','; }
    };
    std::basic_ostringstream<char16_t> s;
    s.imbue(std::locale(std::locale::classic(), new Comma));
    imbue_utf16(s);
    EXPECT_EQ(std::use_facet<std::numpunct<char>>(s.getloc()).decimal_point(), ',');
    s << 1.5;  // UTF-16 numbers use the punctuation of the "C" locale
    EXPECT_EQ(s.str(), u"1.5");

    s.fill(u'#');
    const std::locale before = s.getloc();
    imbue_utf16(s);  // already equipped: nothing changes
    // A locale with an added facet has no name, and unnamed locales are equal only when they are
    // copies of one another. Equality thus proves that no new locale was built.
    EXPECT_TRUE(s.getloc() == before);
    EXPECT_EQ(s.fill(), u'#');
}

TEST(Uostream, WithUtf16FacetsAddsOnlyWhatIsMissing) {
    const std::locale& u16 = utf16_locale();
    EXPECT_EQ(&u16, &utf16_locale());
    EXPECT_TRUE(with_utf16_facets(u16) == u16);
    EXPECT_TRUE(with_utf16_facets(std::locale::classic()) == u16);

    // Inherits the id of std::ctype<char16_t> and so takes that facet's slot in a locale, which
    // makes ctype count as present.
    struct MyCtype : std::ctype<char16_t> {};
    // base takes ownership; the plain pointer is kept only to check that the same object is still
    // in place afterwards.
    auto* mine = new MyCtype;
    const std::locale base(std::locale::classic(), mine);
    const std::locale loc = with_utf16_facets(base);
    EXPECT_EQ(&std::use_facet<std::ctype<char16_t>>(loc), mine);
    EXPECT_TRUE(std::has_facet<std::numpunct<char16_t>>(loc));
    EXPECT_TRUE(std::has_facet<std::num_put<char16_t>>(loc));
    EXPECT_TRUE(std::has_facet<std::num_get<char16_t>>(loc));
    EXPECT_EQ(&std::use_facet<std::num_put<char16_t>>(loc),
              &std::use_facet<std::num_put<char16_t>>(u16))
        << "the facets are shared, not made per locale";
}

// A new stream starts as a standard stream set up with imbue_utf16 does, under
// the classic global locale and under others: the same locale, formatting
// state and fill, and the same text written.
TEST(Uostream, NewStreamsStartAsImbuedStandardStreams) {
    struct Comma : std::numpunct<char> {
        char do_decimal_point() const override { return ','; }
    };
    // The fill of a new stream comes from widening a blank, so this facet shows up as '_' in the
    // padding and leaves other characters alone.
    struct UnderscoreSpace : std::ctype<char16_t> {
        char16_t do_widen(char c) const override {
            return c == ' ' ? u'_' : std::ctype<char16_t>::do_widen(c);
        }
    };
    // Entries 0 and 3 must lead to the shared UTF-16 locale. Entries 1 and 2 bring a facet of
    // their own, so a stream made under them needs a combined locale.
    const std::locale globals[] = {
        std::locale::classic(),
        std::locale(std::locale::classic(), new Comma),
        std::locale(std::locale::classic(), new UnderscoreSpace),
        utf16_locale(),
    };
    const auto write = [](std::basic_ostream<char16_t>& out) {
        out << std::setw(4) << 12 << u'|' << 1.5 << u'|' << std::hex << 255 << std::endl;
    };
    for (std::size_t i = 0; i < std::size(globals); ++i) {
        SCOPED_TRACE(i);
        // A stream takes the global locale when it is constructed. The setting therefore encloses
        // just the constructions and is undone before the checks, so that later tests find the
        // classic locale.
        std::locale::global(globals[i]);
        std::basic_ostream<char16_t> reference(nullptr);
        imbue_utf16(reference);
        uostream fresh;
        std::basic_istream<char16_t> referenceIn(nullptr);
        imbue_utf16(referenceIn);
        uistream freshIn;
        std::locale::global(std::locale::classic());

        // A locale built per stream is a new object each time: compare facets.
        const auto sameFacets = [](const std::locale& a, const std::locale& b) {
            // Compares addresses, so both locales must hold the very same facet objects, not
            // merely equal ones.
            return &std::use_facet<std::numpunct<char>>(a) ==
                       &std::use_facet<std::numpunct<char>>(b) &&
                   &std::use_facet<std::ctype<char16_t>>(a) ==
                       &std::use_facet<std::ctype<char16_t>>(b) &&
                   &std::use_facet<std::numpunct<char16_t>>(a) ==
                       &std::use_facet<std::numpunct<char16_t>>(b) &&
                   &std::use_facet<std::num_put<char16_t>>(a) ==
                       &std::use_facet<std::num_put<char16_t>>(b) &&
                   &std::use_facet<std::num_get<char16_t>>(a) ==
                       &std::use_facet<std::num_get<char16_t>>(b);
        };
        EXPECT_TRUE(sameFacets(fresh.getloc(), reference.getloc()));
        EXPECT_TRUE(sameFacets(freshIn.getloc(), referenceIn.getloc()));
        EXPECT_EQ(fresh.getloc() == utf16_locale(), i == 0 || i == 3);
        EXPECT_EQ(fresh.fill(), reference.fill());
        EXPECT_EQ(freshIn.fill(), referenceIn.fill());
        EXPECT_EQ(fresh.flags(), reference.flags());
        EXPECT_EQ(fresh.precision(), reference.precision());
        EXPECT_EQ(fresh.width(), reference.width());
        EXPECT_EQ(fresh.exceptions(), reference.exceptions());
        EXPECT_EQ(fresh.rdstate(), reference.rdstate());
        EXPECT_EQ(fresh.tie(), nullptr);

        std::basic_stringbuf<char16_t> freshText;
        std::basic_stringbuf<char16_t> referenceText;
        // Both streams were built without a buffer and are bad; attaching one clears that and
        // makes them writable.
        fresh.rdbuf(&freshText);
        reference.rdbuf(&referenceText);
        write(fresh);
        write(reference);
        EXPECT_EQ(freshText.str(), referenceText.str());
    }
    // The stream is built under the '_' locale but written to under the classic one: it keeps the
    // locale of its construction, so 12 in width 4 reads __12.
    EXPECT_EQ(ustring(u"__12|1.5|ff\n"), [&] {
        std::locale::global(globals[2]);
        std::basic_stringbuf<char16_t> text;
        uostream s(&text);
        std::locale::global(std::locale::classic());
        write(s);
        return text.str();
    }()) << "the fill comes from the global locale's ctype";
}

// Each constructor, with and without a buffer and under several global
// locales, leaves what a standard stream built over the same buffer and then
// given imbue_utf16 has: state, formatting, tie, fill, locale, and the text.
TEST(Uostream, EveryConstructorStartsAsAnImbuedStandardStream) {
    struct Comma : std::numpunct<char> {
        char do_decimal_point() const override { return ','; }
    };
    const std::locale globals[] = {std::locale::classic(),
                                   std::locale(std::locale::classic(), new Comma)};
    using Text = boost::shared_ptr<std::basic_stringbuf<char16_t>>;
    // One way to construct a uostream. make is a plain function pointer, so the lambdas cannot
    // capture and get the buffer as an argument. withBuffer decides both what the reference is
    // built over and whether the result should be good or bad.
    struct Kind {
        const char* name;
        bool withBuffer;
        std::unique_ptr<uostream> (*make)(const Text&);
    };
    // The last two rows pass a null through the raw and the shared pointer constructor; the
    // explicit types select the overload. Both must end up bad, like the stream made without
    // arguments.
    const Kind kinds[] = {
        {"plain", false, [](const Text&) { return std::make_unique<uostream>(); }},
        {"pointer", true, [](const Text& t) { return std::make_unique<uostream>(t.get()); }},
        {"share", true,
         [](const Text& t) {
             return std::make_unique<uostream>(boost::shared_ptr<ustreambuf>(t));
         }},
        {"null pointer", false,
         [](const Text&) { return std::make_unique<uostream>(static_cast<ustreambuf*>(nullptr)); }},
        {"empty share", false,
         [](const Text&) { return std::make_unique<uostream>(boost::shared_ptr<ustreambuf>()); }},
    };
    for (std::size_t g = 0; g < std::size(globals); ++g) {
        for (const Kind& kind : kinds) {
            SCOPED_TRACE(testing::Message() << "global " << g << ", " << kind.name);
            // Reference and fresh stream are built over this same buffer so that their rdbuf() can
            // be compared. It is declared before both and thus outlives them.
            const Text text = boost::make_shared<std::basic_stringbuf<char16_t>>();
            std::locale::global(globals[g]);
            std::basic_ostream<char16_t> reference(kind.withBuffer ? text.get() : nullptr);
            imbue_utf16(reference);
            const std::unique_ptr<uostream> fresh = kind.make(text);
            std::locale::global(std::locale::classic());

            EXPECT_EQ(fresh->rdbuf(), reference.rdbuf());
            EXPECT_EQ(fresh->rdstate(), reference.rdstate());
            // Checked against a fixed value too, in case both streams start in the same wrong
            // state.
            EXPECT_EQ(fresh->rdstate(),
                      kind.withBuffer ? std::ios_base::goodbit : std::ios_base::badbit);
            EXPECT_EQ(fresh->exceptions(), reference.exceptions());
            EXPECT_EQ(fresh->flags(), reference.flags());
            EXPECT_EQ(fresh->precision(), reference.precision());
            EXPECT_EQ(fresh->width(), reference.width());
            EXPECT_EQ(fresh->fill(), reference.fill());
            EXPECT_EQ(fresh->tie(), reference.tie());
            EXPECT_EQ(&std::use_facet<std::numpunct<char>>(fresh->getloc()),
                      &std::use_facet<std::numpunct<char>>(reference.getloc()));
            EXPECT_EQ(&std::use_facet<std::num_put<char16_t>>(fresh->getloc()),
                      &std::use_facet<std::num_put<char16_t>>(reference.getloc()));
            EXPECT_EQ(fresh->getloc() == utf16_locale(), g == 0);

            std::basic_stringbuf<char16_t> freshText;
            std::basic_stringbuf<char16_t> referenceText;
            // Separate buffers keep the two outputs apart. They are destroyed before the streams
            // that point to them, which relies on the stream destructors not touching the buffer.
            fresh->rdbuf(&freshText);
            reference.rdbuf(&referenceText);
            const auto write = [](std::basic_ostream<char16_t>& out) {
                out << std::setw(5) << -12 << u'|' << 2.5 << u'|' << std::showbase << std::hex
                    << 255 << std::endl;
            };
            write(*fresh);
            write(reference);
            EXPECT_EQ(freshText.str(), referenceText.str());
            // -12 fills three of five places, and 2.5 keeps its point under the Comma locale as
            // well, since that changes narrow punctuation only.
            EXPECT_EQ(freshText.str(), u"  -12|2.5|0xff\n");
        }
    }
}

// A stream made after another one changed its own formatting, words and
// callbacks starts with none of that.
TEST(Uostream, NewStreamsInheritNothingFromEarlierOnes) {
    std::basic_stringbuf<char16_t> text;
    {
        uostream first(&text);
        // Nothing is written after setw, so the width of 9 is still pending when the stream dies;
        // a leak into the next stream would show as width 9.
        first << std::hex << std::showpos << std::setprecision(2) << std::setfill(u'*')
              << std::setw(9);
        first.exceptions(std::ios_base::badbit);
        // A low and a higher index, because a library may keep the first few words inside the
        // stream and allocate storage for the others.
        first.iword(3) = 7;
        first.pword(40) = &text;
        first.register_callback([](std::ios_base::event, std::ios_base&, int) {}, 0);
        first.imbue(std::locale(first.getloc(), new std::numpunct<char16_t>));
    }
    // The same buffer can be reused because the first stream changed only its own state and wrote
    // no text.
    uostream second(&text);
    EXPECT_EQ(second.flags(), std::ios_base::skipws | std::ios_base::dec);
    EXPECT_EQ(second.precision(), 6);
    EXPECT_EQ(second.width(), 0);
    EXPECT_EQ(second.fill(), u' ');
    EXPECT_EQ(second.exceptions(), std::ios_base::goodbit);
    EXPECT_EQ(second.iword(3), 0);
    EXPECT_EQ(second.pword(40), nullptr);
    // The numpunct added above went into a locale of the first stream alone; the shared UTF-16
    // locale must not have picked it up.
    EXPECT_TRUE(second.getloc() == utf16_locale());
    second << 255 << u' ' << 0.125;
    EXPECT_EQ(text.str(), u"255 0.125");
}

// Numbers read from UTF-16 text agree with the same text read narrow.
template <class T>
void expect_same_extraction(const std::string& text, std::ios_base::fmtflags flags) {
    std::istringstream narrow(text);
    narrow.flags(flags);
    // Both variables start from zero because an extraction that fails before parsing, as on empty
    // input, leaves the variable as it was.
    T nv{};
    narrow >> nv;

    // The iterator pair turns each char into one unit, which is right only for ASCII input.
    ustringstream wide{ustring(text.begin(), text.end())};
    wide.flags(flags);
    T wv{};
    wide >> wv;

    // Compares eofbit as well as failbit, so both streams must also agree on whether they stopped
    // before the end, as they do after the 12 of 12abc.
    EXPECT_EQ(wide.rdstate(), narrow.rdstate()) << '"' << text << '"';
    if constexpr (std::is_floating_point_v<T>) {
        // NaN is the one value unequal to itself. The final comparison would fail on two NaNs, so
        // the wide result is only required to be NaN too.
        if (nv != nv) {
            EXPECT_NE(wv, wv) << text;
            return;
        }
    }
    EXPECT_EQ(wv, nv) << '"' << text << '"';
}

TEST(Uostream, ExtractionMatchesNarrowStreams) {
    const char* inputs[] = {
        "42",    "  -17 ", "+8",    "0x1F",  "1F", "017", "1e5",
        "-0.25", "inf",    "nan",   "12abc", "",   "abc", "99999999999999999999",
        "-1",    "true",   "false", "1",     "0",  "2",   ".5e-3",
        "0x1p3"};
    // These replace the default flags and none contains skipws, so the leading blanks of "  -17 "
    // are not skipped and must stop both streams alike. Without a base the prefix decides: 0x1F is
    // 31 and 017 is 15.
    const std::ios_base::fmtflags modes[] = {std::ios_base::dec, std::ios_base::hex,
                                             std::ios_base::fmtflags{},
                                             std::ios_base::dec | std::ios_base::boolalpha};
    for (const char* in : inputs) {
        for (auto mode : modes) {
            expect_same_extraction<int>(in, mode);
            expect_same_extraction<unsigned>(in, mode);
            expect_same_extraction<long long>(in, mode);
            // A narrow target makes overflow easy to reach: the value is clamped to the limit and
            // failbit is set, and both have to match.
            expect_same_extraction<unsigned short>(in, mode);
            expect_same_extraction<double>(in, mode);
            expect_same_extraction<float>(in, mode);
            expect_same_extraction<long double>(in, mode);
            expect_same_extraction<bool>(in, mode);
        }
    }
}

TEST(Uostream, WordsSplitAtUnicodeSpacesOnly) {
    // U+3000 is white space; U+00A0 (no-break space) is not.
    ustringstream s(u"\u3000one\u00a0two\tthree\u2028four");
    ustring a, b, c;
    // The string extractor asks the stream's ctype facet what counts as space. It skips the
    // leading U+3000 and ends words at the tab and at U+2028, while the no-break space stays
    // inside the first word.
    s >> a >> b >> c;
    EXPECT_EQ(a, u"one\u00a0two");
    EXPECT_EQ(b, u"three");
    EXPECT_EQ(c, u"four");
}

TEST(Uostream, UistreamReadsFromItsBuffer) {
    std::basic_stringbuf<char16_t> buffer(u" 12 0.5e1 ff");
    uistream in(&buffer);
    int i = 0;
    double d = 0;
    int h = 0;
    in >> i >> d >> std::hex >> h;
    // hex is set only before the third number, so 12 is read as decimal and ff as 255. That last
    // read runs to the end of the text and sets eofbit.
    EXPECT_EQ(i, 12);
    EXPECT_EQ(d, 5.0);
    EXPECT_EQ(h, 255);
    EXPECT_TRUE(in.eof());

    uistream later;
    EXPECT_TRUE(later.bad());
    auto shared = boost::make_shared<std::basic_stringbuf<char16_t>>(u"7");
    // The braces matter: with parentheses this would declare a function with a parameter named
    // shared. The local share keeps the buffer's address available for the check at the end.
    uistream owner{boost::shared_ptr<ustreambuf>(shared)};
    uistream moved(std::move(owner));
    int seven = 0;
    moved >> seven;
    EXPECT_EQ(seven, 7);
    EXPECT_EQ(owner.rdbuf(), nullptr);
    // later was bad and had no buffer; the assignment replaces that with the buffer that has now
    // passed through three streams.
    later = std::move(moved);
    EXPECT_EQ(later.rdbuf(), shared.get());
}

TEST(Uostream, RoundTripOfDoubles) {
    // The list includes the smallest subnormal and the largest finite double, where rounding or
    // range errors in either direction would show first.
    for (double v : {0.1, -1.0 / 3, 6.02214076e23, 4.9e-324, 1.7976931348623157e308}) {
        ustringstream s;
        // 17 significant digits identify a double uniquely, so the value read back has to be equal
        // without any tolerance; the default six digits would lose the end of -1.0 / 3.
        s << std::setprecision(std::numeric_limits<double>::max_digits10) << v;
        double back = 0;
        s >> back;
        EXPECT_EQ(back, v) << v;
    }
}

}  // namespace
