/*
 * Compares the text conversions of fl::i18n with ICU's, and checks the file name conversion, the
 * comparison without case and the reading of environment variables. The icu_ helpers give the
 * expected result, both for fixed cases and for random texts from generators with fixed seeds, so
 * a failure comes back on the next run. The streaming pieces have an order to keep: the bulk ASCII
 * steps may run only while the decoder or encoder holds nothing back, and finish has to follow the
 * last input. GetenvTest changes the process's environment and clears its variables after each
 * test.
 */
#include <fl/i18n/convert.hpp>
#include <fl/i18n/utf.hpp>

#include <algorithm>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <unicode/stringoptions.h>
#include <unicode/ustring.h>

namespace {

using fl::i18n::compare_no_case;
using fl::i18n::equals_no_case;

// ICU's own conversions with U+FFFD substitution, the reference for ours.
std::u16string icu_from_utf8(const std::string& s) {
    // A byte of UTF-8 never gives more than one UTF-16 unit, and four bytes give two, so the
    // input's size is enough. The extra unit leaves room for the NUL that ICU adds.
    std::u16string out(s.size() + 1, u'\0');
    int32_t length = 0;
    UErrorCode status = U_ZERO_ERROR;
    u_strFromUTF8WithSub(out.data(), static_cast<int32_t>(out.size()), &length, s.data(),
                         static_cast<int32_t>(s.size()), 0xFFFD, nullptr, &status);
    EXPECT_FALSE(U_FAILURE(status)) << u_errorName(status);
    // Cut to the length ICU reports, which does not count the NUL.
    out.resize(static_cast<std::size_t>(length));
    return out;
}

std::string icu_to_utf8(const std::u16string& s) {
    // A unit takes at most three bytes: U+FFFF and the substitute U+FFFD take three, and a
    // surrogate pair takes four for its two units.
    std::string out(3 * s.size() + 1, '\0');
    int32_t length = 0;
    UErrorCode status = U_ZERO_ERROR;
    u_strToUTF8WithSub(out.data(), static_cast<int32_t>(out.size()), &length, s.data(),
                       static_cast<int32_t>(s.size()), 0xFFFD, nullptr, &status);
    EXPECT_FALSE(U_FAILURE(status)) << u_errorName(status);
    out.resize(static_cast<std::size_t>(length));
    return out;
}

// ICU folds both texts fully and then orders them by UTF-16 unit, not by code point: U+10400,
// which starts with the unit D801, sorts before U+FFFF. The comparisons tested here have to follow
// that order.
int icu_compare_no_case(const std::u16string& a, const std::u16string& b) {
    UErrorCode status = U_ZERO_ERROR;
    const int r = u_strCaseCompare(a.data(), static_cast<int32_t>(a.size()), b.data(),
                                   static_cast<int32_t>(b.size()), U_FOLD_CASE_DEFAULT, &status);
    EXPECT_FALSE(U_FAILURE(status)) << u_errorName(status);
    return r;
}

// Reduces a comparison to -1, 0 or 1, because only the sign of such a result has a meaning: -5
// gives 0 - 1.
int sign(int v) {
    return (v > 0) - (v < 0);
}

TEST(Convert, RoundTripsWellFormedText) {
    const std::vector<std::u16string> texts = {
        u"",
        u"plain ASCII text that is longer than eight bytes",
        std::u16string(u"embedded\0nul", 12),
        u"\u00e9t\u00e9 \u00df \u20ac \u4e2d\u6587 \uffff",
        u"\U0001F600 smile, \U0001D11E clef, \U00010000 and \U0010FFFF",
        u"\U0001F600",
    };
    for (const std::u16string& text : texts) {
        const std::string utf8 = fl::i18n::to_string(text);
        // Compared with ICU before the way back, since errors that cancel each other out would
        // pass a round trip alone.
        EXPECT_EQ(utf8, icu_to_utf8(text));
        EXPECT_EQ(fl::i18n::to_ustring(utf8), text);
        EXPECT_EQ(fl::i18n::utf8_to_utf16(utf8), text);
        EXPECT_EQ(fl::i18n::utf16_to_utf8(text), utf8);
        EXPECT_EQ(fl::i18n::utf8_to_ustring(utf8.data(), utf8.size()), text);
        EXPECT_EQ(fl::i18n::ustring_to_utf8(text), utf8);
    }
    // A non-BMP character is a surrogate pair in UTF-16 and four bytes in UTF-8.
    EXPECT_EQ(fl::i18n::to_ustring("\xF0\x9F\x98\x80"), std::u16string(u"\xD83D\xDE00"));
    // U+1F600 less 0x10000 is 0xF600. Its upper ten bits, 0x3D, give D83D, and its lower ten,
    // 0x200, give DE00.
    EXPECT_EQ(fl::i18n::to_string(u"\xD83D\xDE00"), "\xF0\x9F\x98\x80");
}

TEST(Convert, NullCStringsAreEmpty) {
    EXPECT_EQ(fl::i18n::to_ustring(static_cast<const char*>(nullptr)), u"");
    EXPECT_EQ(fl::i18n::to_string(static_cast<const char16_t*>(nullptr)), "");
    EXPECT_EQ(fl::i18n::utf8_to_ustring(static_cast<const char*>(nullptr)), u"");
    // The null pointer counts and not the length of 5, so nothing is read.
    EXPECT_EQ(fl::i18n::utf8_to_ustring(nullptr, 5), u"");
    EXPECT_EQ(fl::i18n::ustring_to_utf8(static_cast<const char16_t*>(nullptr)), "");
    EXPECT_EQ(fl::i18n::to_ustring("abc"), u"abc");
    EXPECT_EQ(fl::i18n::to_string(u"abc"), "abc");
}

TEST(Convert, IllFormedUtf8BecomesReplacementCharacters) {
    struct Case {
        std::string in;
        std::u16string out;
    };
    // A sequence that breaks off gives one U+FFFD for all the bytes that could still have begun a
    // character: E2 82 gives one. A byte that can't follow the one before it starts anew: 80 may
    // not come after E0, nor 90 after F4, so those cases give one for each byte.
    const Case cases[] = {
        {"a\x80z", u"a\uFFFDz"},                            // stray continuation byte
        {"\xC0\xAF", u"\uFFFD\uFFFD"},                      // overlong '/'
        {"\xE0\x80\xAF", u"\uFFFD\uFFFD\uFFFD"},            // overlong, three bytes
        {"\xED\xA0\x80", u"\uFFFD\uFFFD\uFFFD"},            // encoded surrogate
        {"\xF4\x90\x80\x80", u"\uFFFD\uFFFD\uFFFD\uFFFD"},  // above U+10FFFF
        {"\xE2\x82", u"\uFFFD"},                            // truncated at the end
        {"\xE2\x82z", u"\uFFFDz"},                          // truncated before ASCII
        {"\xF0\x9F\x98", u"\uFFFD"},                        // truncated four-byte form
        {"\xF5\xFF\xFE", u"\uFFFD\uFFFD\uFFFD"},            // bytes that never occur
        {"12345678\xC3", u"12345678\uFFFD"},                // after a whole ASCII word
    };
    for (const Case& c : cases) {
        EXPECT_EQ(fl::i18n::to_ustring(c.in), c.out) << testing::PrintToString(c.in);
        // The table is held against ICU as well, so a wrong expectation in it would show.
        EXPECT_EQ(fl::i18n::to_ustring(c.in), icu_from_utf8(c.in));
    }
}

TEST(Convert, LoneSurrogatesBecomeReplacementCharacters) {
    const std::string fffd = "\xEF\xBF\xBD";
    // The high surrogate is replaced alone; the z after it must not be swallowed as its second
    // half.
    EXPECT_EQ(fl::i18n::to_string(std::u16string(u"a\xD800z", 3)), "a" + fffd + "z");
    // Low before high is no pair, so each unit is replaced by itself.
    EXPECT_EQ(fl::i18n::to_string(std::u16string(u"\xDC00\xD800", 2)), fffd + fffd);
    // Here only the end of the text shows that the second half is not coming.
    EXPECT_EQ(fl::i18n::to_string(std::u16string(1, u'\xD83D')), fffd);
}

// Random texts built mostly from the bytes and units where converters go
// wrong, compared with ICU's results.
TEST(Convert, AgreesWithIcuOnRandomInput) {
    std::mt19937 rng(12345);
    const unsigned char bytes[] = {0x00, 0x41, 0x7F, 0x80, 0x8F, 0x90, 0x9F, 0xA0, 0xBF,
                                   0xC0, 0xC1, 0xC2, 0xDF, 0xE0, 0xE1, 0xEC, 0xED, 0xEE,
                                   0xEF, 0xF0, 0xF1, 0xF3, 0xF4, 0xF5, 0xFE, 0xFF};
    const char16_t units[] = {0x0000, 0x0041, 0x007F, 0x0080, 0x07FF, 0x0800, 0xD7FF, 0xD800,
                              0xDBFF, 0xDC00, 0xDFFF, 0xE000, 0xFFFD, 0xFFFF, 0x00DF, 0x4E2D};
    std::uniform_int_distribution<int> length(0, 24);
    for (int round = 0; round < 20000; ++round) {
        std::string narrow;
        std::u16string wide;
        const int n = length(rng);
        for (int i = 0; i < n; ++i) {
            // One byte in four is arbitrary, and the others come from the table of limits. The two
            // texts are drawn apart from each other, so neither is the conversion of the other.
            narrow.push_back(
                static_cast<char>(rng() % 4 == 0 ? rng() % 256 : bytes[rng() % std::size(bytes)]));
            wide.push_back(rng() % 4 == 0 ? static_cast<char16_t>(rng() % 65536)
                                          : units[rng() % std::size(units)]);
        }
        // ASSERT ends the test at the first difference, where EXPECT could report thousands.
        ASSERT_EQ(fl::i18n::to_ustring(narrow), icu_from_utf8(narrow))
            << testing::PrintToString(narrow);
        ASSERT_EQ(fl::i18n::to_string(wide), icu_to_utf8(wide));
    }
}

// File names go to UTF-16 and back unchanged, whatever their bytes: bytes
// that are not UTF-8 become U+DC80..U+DCFF; texts no name gives are marked.
TEST(PathConvert, NamesRoundTripThroughUtf16) {
    using namespace std::string_literals;
    struct Case {
        std::string name;
        std::u16string text;
    };
    // A byte b that is not UTF-8 becomes 0xDC00 + b: FF gives U+DCFF, and 80 gives U+DC80. Unlike
    // to_ustring, which makes one U+FFFD of the cut sequence E6 97, this keeps each byte, or the
    // name could not be restored.
    const Case cases[] = {
        {"plain.txt", u"plain.txt"},
        {"caf\xC3\xA9/\xF0\x9D\x84\x9E", u"caf\u00E9/\U0001D11E"},
        {"bad\xFF.txt", u"bad\xDCFF.txt"},
        {"\x80\xC3", u"\xDC80\xDCC3"},
        {"\xE6\x97", u"\xDCE6\xDC97"},                // truncated: byte by byte
        {"\xED\xA0\x80", u"\xDCED\xDCA0\xDC80"},      // an encoded surrogate
        {"\xC0\xAF\xC3\xA9", u"\xDCC0\xDCAF\u00E9"},  // overlong, then text
        {"a\0b"s, std::u16string(u"a\0b", 3)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.name));
        EXPECT_EQ(fl::i18n::path_to_ustring(c.name), c.text);
        // Starts as false, so the call has to set it.
        bool exact = false;
        EXPECT_EQ(fl::i18n::ustring_to_path(c.text, &exact), c.name);
        EXPECT_TRUE(exact);
    }
    // Random bytes: always back to themselves.
    std::mt19937 rng(2718);
    for (int round = 0; round < 20000; ++round) {
        std::string name(rng() % 16, '\0');
        for (char& b : name) {
            // A quarter of the bytes are C3, which opens a two-byte sequence. Whole characters and
            // cut ones then stand side by side often, which evenly spread bytes would seldom give.
            b = static_cast<char>(rng() % 4 == 0 ? 0xC3 : rng() % 256);
        }
        bool exact = false;
        ASSERT_EQ(fl::i18n::ustring_to_path(fl::i18n::path_to_ustring(name), &exact), name)
            << testing::PrintToString(name);
        ASSERT_TRUE(exact);
    }
    // Texts no narrow name converts to.
    const std::u16string foreign[] = {
        std::u16string(u"a\xD800z", 3),      // a lone high surrogate
        std::u16string(u"a\xDC41", 2),       // an escape of a byte that is ASCII
        std::u16string(u"\xDCC3\xDCA9", 2),  // escapes that together make U+00E9
    };
    for (const std::u16string& text : foreign) {
        // Starts as true, so the call has to clear it.
        bool exact = true;
        (void)fl::i18n::ustring_to_path(text, &exact);
        EXPECT_FALSE(exact) << testing::PrintToString(text);
    }
    // The flag may be left out. The conversion still gives a result, with U+FFFD in place of the
    // lone surrogate.
    EXPECT_EQ(fl::i18n::ustring_to_path(std::u16string(u"a\xD800z", 3)), "a\xEF\xBF\xBDz");
}

// The streaming pieces the buffers use: text fed in pieces split at random
// points (inside sequences and pairs too), ASCII runs widened in bulk, gives
// ICU's result for the whole text.
TEST(Convert, StreamingPiecesAgreeWithIcuAcrossSplits) {
    std::mt19937 rng(4242);
    const unsigned char bytes[] = {0x41, 0x7F, 0x80, 0xBF, 0xC2, 0xDF, 0xE0, 0xED,
                                   0xEF, 0xF0, 0xF4, 0xF5, 0xFF, 0xA0, 0x9F, 0x90};
    const char16_t units[] = {0x0041, 0x00DF, 0x07FF, 0x0800, 0xD800,
                              0xDBFF, 0xDC00, 0xDFFF, 0xFFFD, 0x4E2D};
    std::uniform_int_distribution<int> length(0, 80);
    for (int round = 0; round < 5000; ++round) {
        std::string narrow;
        std::u16string wide;
        const int n = length(rng);
        for (int i = 0; i < n; ++i) {
            // Mostly ASCII, so runs long enough for the bulk widening occur.
            const bool ascii = rng() % 3 != 0;
            narrow.push_back(
                static_cast<char>(ascii ? 0x20 + rng() % 0x5F : bytes[rng() % std::size(bytes)]));
            wide.push_back(ascii ? static_cast<char16_t>(0x20 + rng() % 0x5F)
                                 : units[rng() % std::size(units)]);
        }

        // No byte gives more than one unit, so the text's size is enough room for both the bulk
        // step and the decoder.
        std::u16string decoded(narrow.size(), u'\0');
        std::size_t used = 0;
        fl::i18n::Utf8Decoder decoder;
        const auto emit16 = [&](char16_t u) { decoded[used++] = u; };
        std::size_t i = 0;
        while (i < narrow.size()) {
            // Pieces of 1 to 20 bytes; the added 1 makes sure that the loop moves on.
            const std::size_t end = std::min(narrow.size(), i + 1 + rng() % 20);
            while (i < end) {
                // With a sequence still open, the bulk step would put its ASCII ahead of the
                // U+FFFD that the open sequence may yet give. After E0, an A must go through put,
                // so that the U+FFFD comes out first.
                if (!decoder.pending()) {
                    const std::size_t run =
                        fl::i18n::widen_ascii_prefix(narrow.data() + i, end - i, &decoded[used]);
                    i += run;
                    used += run;
                    // The whole piece was ASCII; the next byte belongs to the next piece.
                    if (i == end) {
                        break;
                    }
                }
                // Takes one byte that is not ASCII, or one that follows an open sequence, and then
                // the bulk step is tried again.
                decoder.put(static_cast<unsigned char>(narrow[i++]), emit16);
            }
        }
        // A sequence cut off by the end of the text gives its U+FFFD only here. That raises used,
        // so the resize has to come after it.
        decoder.finish(emit16);
        decoded.resize(used);
        ASSERT_EQ(decoded, icu_from_utf8(narrow)) << testing::PrintToString(narrow);

        std::string encoded;
        fl::i18n::Utf16Encoder encoder;
        const auto emit8 = [&](char b) { encoded.push_back(b); };
        // Unit by unit, with no bulk step. The result is checked against ICU and then serves as
        // the reference for the two ways below.
        for (char16_t u : wide) {
            encoder.put(u, emit8);
        }
        // Writes the substitute for a high surrogate that was the last unit.
        encoder.finish(emit8);
        ASSERT_EQ(encoded, icu_to_utf8(wide));

        // The same text in pieces, its ASCII runs narrowed in bulk.
        std::string bulk(wide.size() * 3, '\0');
        std::size_t written = 0;
        fl::i18n::Utf16Encoder pieces;
        // The encoder and the bulk step move the same position, so their bytes join without a gap.
        const auto emitBulk = [&](char b) { bulk[written++] = b; };
        std::size_t k = 0;
        while (k < wide.size()) {
            const std::size_t end = std::min(wide.size(), k + 1 + rng() % 40);
            while (k < end) {
                // The same rule as for the decoder: a high surrogate held back must be settled
                // before any ASCII that follows is written.
                if (!pieces.pending()) {
                    const std::size_t run =
                        fl::i18n::narrow_ascii_prefix(wide.data() + k, end - k, &bulk[written]);
                    k += run;
                    written += run;
                    if (k == end) {
                        break;
                    }
                }
                pieces.put(wide[k++], emitBulk);
            }
        }
        pieces.finish(emitBulk);
        bulk.resize(written);
        ASSERT_EQ(bulk, encoded);

        // The same text in pieces again, each put whole into rooms of random
        // sizes, the room's end guarded: the bytes never pass the room, and
        // a room of the most bytes per unit always takes a unit.
        constexpr std::size_t kMost = fl::i18n::Utf16Encoder::kMostBytesPerUnit;
        std::string roomed;
        fl::i18n::Utf16Encoder ranges;
        for (std::size_t k2 = 0; k2 < wide.size();) {
            const std::size_t end = std::min(wide.size(), k2 + 1 + rng() % 40);
            while (k2 < end) {
                // From the most bytes one unit can need to 23 more, so the room often runs out in
                // the middle of a piece.
                const std::size_t room = kMost + rng() % 24;
                // One byte more than the room, as the guard that must still be # after the call.
                std::string area(room + 1, '#');
                const auto done = ranges.put(wide.data() + k2, end - k2, area.data(), room);
                // A call that took no unit would leave this loop running for ever.
                ASSERT_GE(done.units, 1u);
                ASSERT_LE(done.bytes, room);
                ASSERT_EQ(area[room], '#');
                roomed.append(area, 0, done.bytes);
                // Units that found no room are offered again with the next one. The encoder keeps
                // a high surrogate between calls, so a pair may be split between two rooms or
                // pieces.
                k2 += done.units;
            }
        }
        ranges.finish([&](char b) { roomed.push_back(b); });
        ASSERT_EQ(roomed, encoded);
    }
}

// The bulk widening stops exactly at the first byte that is not ASCII,
// wherever it stands, in texts of every length around the wide steps.
TEST(Convert, WidenAsciiPrefixStopsAtTheFirstByteAbove7F) {
    for (const unsigned char stop : {0x80, 0xC3, 0xFF}) {
        // Past two steps of 64 and their last 64 or fewer bytes.
        for (std::size_t length = 0; length <= 150; ++length) {
            // With at equal to length no stop byte is put in, and the run must cover the whole
            // text.
            for (std::size_t at = 0; at <= length; ++at) {
                std::string text(length, 'a');
                for (std::size_t i = 0; i < text.size(); ++i) {
                    // Goes through the printable characters 0x20 to 0x7E, so that a block copied
                    // to the wrong place shows.
                    text[i] = static_cast<char>(0x20 + i % 0x5F);
                }
                if (at < length) {
                    text[at] = static_cast<char>(stop);
                }
                std::u16string out(length + 1, u'#');
                const std::size_t run =
                    fl::i18n::widen_ascii_prefix(text.data(), text.size(), out.data());
                ASSERT_EQ(run, at) << int(stop) << " at " << at << " of " << length;
                for (std::size_t i = 0; i < run; ++i) {
                    ASSERT_EQ(out[i], static_cast<char16_t>(text[i]));
                }
                // Only the unit past the text is guarded. Those between the run and the end are
                // not looked at, as a wide step may have written there.
                ASSERT_EQ(out[length], u'#') << "written beyond the text of " << length;
            }
        }
    }
}

// The bulk narrowing stops exactly at the first unit that is not ASCII,
// wherever it stands in a run long enough for the wide steps.
TEST(Convert, NarrowAsciiPrefixStopsAtTheFirstUnitAbove7F) {
    // In 0x100 and 0x7F00 the low byte is 00, and in 0xD83D it is 3D, so each would pass for ASCII
    // if only that byte were tested. The whole unit has to count.
    for (const char16_t stop : {char16_t{0x80}, char16_t{0xFF}, char16_t{0x100}, char16_t{0x7F00},
                                char16_t{0xD83D}, char16_t{0xFFFF}}) {
        // At 40 the text has no stop unit, and the run is its full length.
        for (std::size_t at = 0; at <= 40; ++at) {
            std::u16string text(40, u'a');
            for (std::size_t i = 0; i < text.size(); ++i) {
                text[i] = static_cast<char16_t>(0x20 + i % 0x5F);
            }
            if (at < text.size()) {
                text[at] = stop;
            }
            std::string out(text.size(), '#');
            const std::size_t run =
                fl::i18n::narrow_ascii_prefix(text.data(), text.size(), out.data());
            ASSERT_EQ(run, std::min(at, text.size())) << int(stop) << " at " << at;
            for (std::size_t i = 0; i < run; ++i) {
                ASSERT_EQ(out[i], static_cast<char>(text[i]));
            }
        }
    }
}

// Every length of text up to a few steps of the bulk narrowing, with the
// first unit above 0x7F anywhere or nowhere: the run and its bytes are
// right, and nothing is written beyond the text.
TEST(Convert, NarrowAsciiPrefixOfEveryLengthStaysInItsBounds) {
    for (std::size_t n = 0; n <= 80; ++n) {
        for (std::size_t at = 0; at <= n; ++at) {
            std::u16string text(n, u'a');
            for (std::size_t i = 0; i < n; ++i) {
                // 7 and 95 share no factor, so the values do not repeat within 95 places. The text
                // has at most 80 units, so all of them differ and a shift by any distance shows.
                text[i] = static_cast<char16_t>(0x20 + (i * 7) % 0x5F);
            }
            if (at < n) {
                text[at] = u'\x80';
            }
            // Sixteen guard bytes, so that a wide store reaching past the end is seen and not just
            // a single byte too many.
            std::string out(n + 16, '#');
            const std::size_t run = fl::i18n::narrow_ascii_prefix(text.data(), n, out.data());
            ASSERT_EQ(run, at) << n;
            for (std::size_t i = 0; i < run; ++i) {
                ASSERT_EQ(out[i], static_cast<char>(text[i])) << n << " at " << i;
            }
            ASSERT_EQ(out.substr(n), std::string(16, '#')) << n;
        }
    }
}

// Every byte becomes the unit of its value, in texts of every length
// around the wide steps, and nothing is written past the text.
TEST(Convert, WidenLatin1OfEveryLengthStaysInItsBounds) {
    std::mt19937 random(11);
    for (std::size_t n = 0; n <= 150; ++n) {
        // Pure ASCII and mixed bytes both run, so that a fast way for ASCII and the general way
        // are each tried at every length.
        for (const bool ascii : {true, false}) {
            std::string text(n, '\0');
            for (char& b : text) {
                b = static_cast<char>(ascii ? random() % 0x80 : random() % 0x100);
            }
            std::u16string out(n + 16, u'#');
            fl::i18n::widen_latin1(text.data(), n, out.data());
            for (std::size_t i = 0; i < n; ++i) {
                // By way of unsigned char: where char is signed, the byte E9 would otherwise widen
                // to FFE9 and not to 00E9.
                ASSERT_EQ(out[i], static_cast<char16_t>(static_cast<unsigned char>(text[i])))
                    << n << " at " << i;
            }
            ASSERT_EQ(out.substr(n), std::u16string(16, u'#')) << n;
        }
    }
}

TEST(CompareNoCase, AsciiTexts) {
    EXPECT_TRUE(equals_no_case(u"Format", u"fORMAT"));
    EXPECT_TRUE(equals_no_case("Format", "fORMAT"));
    EXPECT_TRUE(equals_no_case(u"", u""));
    // A trailing blank counts; nothing is trimmed.
    EXPECT_FALSE(equals_no_case(u"on", u"on "));
    EXPECT_FALSE(equals_no_case("on", "of"));
    EXPECT_LT(compare_no_case(u"abc", u"ABD"), 0);
    EXPECT_GT(compare_no_case("abd", "ABC"), 0);
    // When one text is the beginning of the other, the shorter sorts first.
    EXPECT_LT(compare_no_case("ab", "ABC"), 0);
    EXPECT_GT(compare_no_case(u"abc", u"AB"), 0);
    // Folding goes to lower case, so '_' (0x5F) sorts before 'A' folded to 'a'.
    EXPECT_LT(compare_no_case(u"_", u"A"), 0);
    EXPECT_LT(compare_no_case("_", "A"), 0);
}

TEST(CompareNoCase, FullCaseFolding) {
    struct Case {
        std::u16string a;
        std::u16string b;
        bool equal;
    };
    const Case cases[] = {
        {u"STRASSE", u"stra\u00dfe", true},    // sharp s folds to "ss"
        {u"STRA\u1E9E E", u"strasse", false},  // capital sharp s, then a blank
        {u"STRA\u1E9EE", u"strasse", true},
        {u"\u00c9T\u00c9", u"\u00e9t\u00e9", true},
        {u"\u03a3\u0391\u03a3", u"\u03c3\u03b1\u03c2", true},  // final sigma
        {u"\u212a", u"k", true},                               // Kelvin sign
        {u"\u017f", u"S", true},                               // long s
        {u"\ufb00", u"FF", true},                              // ff ligature
        {u"\u0130", u"i", false},                              // dotted capital I: i + U+0307
        {u"\u0130", u"i\u0307", true},
        {u"\u0131", u"I", false},              // dotless i stays itself
        {u"\U00010400", u"\U00010428", true},  // non-BMP letters
        {u"e\u0301", u"\u00e9", false},        // no normalization
        {std::u16string(u"a\xD800", 2), std::u16string(u"A\xD800", 2), true},
    };
    for (const Case& c : cases) {
        const std::string a = fl::i18n::to_string(c.a);
        const std::string b = fl::i18n::to_string(c.b);
        EXPECT_EQ(equals_no_case(c.a, c.b), c.equal) << a << " / " << b;
        // Asked in both orders, because the text that grows when folded may stand on either side.
        EXPECT_EQ(equals_no_case(c.b, c.a), c.equal) << a << " / " << b;
        // In UTF-8 the lone surrogates of the last case both become U+FFFD, so the texts are still
        // equal.
        EXPECT_EQ(equals_no_case(std::string_view(a), std::string_view(b)), c.equal)
            << a << " / " << b;
        // ICU confirms the table's own expectation.
        EXPECT_EQ(icu_compare_no_case(c.a, c.b) == 0, c.equal) << a << " / " << b;
    }
}

TEST(CompareNoCase, AgreesWithIcuOnRandomInput) {
    // Many entries fold to a sequence that other entries can spell out: U+0149 folds to U+02BC and
    // n, and U+0390 to U+03B9, U+0308 and U+0301. Matches then run across the borders between
    // characters. The non-BMP letters beside U+FFFF bring out the order by unit.
    const std::u16string alphabet[] = {u"a",
                                       u"A",
                                       u"s",
                                       u"S",
                                       u"\u00df",
                                       u"\u1E9E",
                                       u"\u017f",
                                       u"k",
                                       u"K",
                                       u"\u212a",
                                       u"i",
                                       u"I",
                                       u"\u0130",
                                       u"\u0131",
                                       u"\u0307",
                                       u"\u03a3",
                                       u"\u03c3",
                                       u"\u03c2",
                                       u"\ufb00",
                                       u"f",
                                       u"F",
                                       u"\u0390",
                                       u"\u03b9",
                                       u"\u0308",
                                       u"\u0301",
                                       u"\U00010400",
                                       u"\U00010428",
                                       std::u16string(1, u'\xD800'),
                                       std::u16string(1, u'\xDC00'),
                                       u"\u01c4",
                                       u"\u01c5",
                                       u"\u01c6",
                                       u"\u0149",
                                       u"\u02bc",
                                       u"n",
                                       u"N",
                                       u"_",
                                       u"z",
                                       u"\uffff",
                                       u"\u00e9",
                                       u"\u00c9",
                                       u"{"};
    std::mt19937 rng(777);
    std::uniform_int_distribution<int> length(0, 6);
    auto random_text = [&] {
        std::u16string s;
        const int n = length(rng);
        for (int i = 0; i < n; ++i) {
            s += alphabet[rng() % std::size(alphabet)];
        }
        return s;
    };
    for (int round = 0; round < 50000; ++round) {
        const std::u16string a = random_text();
        // A third of the pairs are the same text, since two random ones would seldom be equal.
        const std::u16string b = rng() % 3 == 0 ? a : random_text();
        const int expected = sign(icu_compare_no_case(a, b));
        ASSERT_EQ(sign(compare_no_case(a, b)), expected)
            << fl::i18n::to_string(a) << " / " << fl::i18n::to_string(b);
        // The narrow form agrees where UTF-8 can carry the text (no lone surrogates).
        const std::string na = fl::i18n::to_string(a);
        const std::string nb = fl::i18n::to_string(b);
        // The expected result comes from the texts converted back, as the way to UTF-8 has turned
        // lone surrogates into U+FFFD. The order must still be that of UTF-16 units: by bytes,
        // U+FFFF (EF BF BF) would sort before U+10400 (F0 90 90 80), but by units it sorts after.
        ASSERT_EQ(sign(compare_no_case(std::string_view(na), std::string_view(nb))),
                  sign(icu_compare_no_case(fl::i18n::to_ustring(na), fl::i18n::to_ustring(nb))))
            << na << " / " << nb;
    }
}

// Removes the variables after each test, even one that a failed ASSERT has ended early, so that no
// value reaches the next test.
class GetenvTest : public testing::Test {
  protected:
    void TearDown() override {
        ::unsetenv("KQ_I18N_TEST_VAR");
        ::unsetenv("KQ_I18N_\xC3\x84");
    }
};

TEST_F(GetenvTest, ReadsUtf16TextAfreshEachCall) {
    ::unsetenv("KQ_I18N_TEST_VAR");
    EXPECT_EQ(fl::i18n::getenv(u"KQ_I18N_TEST_VAR"), std::nullopt);

    // The last argument lets setenv replace a value that is already there. The variable changes
    // between the reads, so a value kept from an earlier call would show.
    ASSERT_EQ(::setenv("KQ_I18N_TEST_VAR", "Wert \xC3\xA4 \xF0\x9D\x84\x9E", 1), 0);
    EXPECT_EQ(fl::i18n::getenv(u"KQ_I18N_TEST_VAR"), std::u16string(u"Wert \u00e4 \U0001D11E"));

    ASSERT_EQ(::setenv("KQ_I18N_TEST_VAR", "", 1), 0);
    EXPECT_EQ(fl::i18n::getenv(u"KQ_I18N_TEST_VAR"), std::u16string());

    ASSERT_EQ(::setenv("KQ_I18N_TEST_VAR", "bad \xFF", 1), 0);
    // A value is text and not a file name, so the byte FF becomes U+FFFD here, where
    // path_to_ustring would give U+DCFF.
    EXPECT_EQ(fl::i18n::getenv(u"KQ_I18N_TEST_VAR"), std::u16string(u"bad \uFFFD"));

    ::unsetenv("KQ_I18N_TEST_VAR");
    EXPECT_EQ(fl::i18n::getenv(u"KQ_I18N_TEST_VAR"), std::nullopt);
}

TEST_F(GetenvTest, NonAsciiNamesAndNamesOfNoVariable) {
    ASSERT_EQ(::setenv("KQ_I18N_\xC3\x84", "x", 1), 0);
    // The name is looked up by its UTF-8 bytes: U+00C4 is C3 84.
    EXPECT_EQ(fl::i18n::getenv(u"KQ_I18N_\u00c4"), std::u16string(u"x"));

    ASSERT_EQ(::setenv("KQ_I18N_TEST_VAR", "y", 1), 0);
    EXPECT_EQ(fl::i18n::getenv(u""), std::nullopt);
    // The environment holds this very text as its entry, but a name can't contain an equals sign,
    // so it must not match.
    EXPECT_EQ(fl::i18n::getenv(u"KQ_I18N_TEST_VAR=y"), std::nullopt);
    // A NUL must not cut the name down to a variable that exists.
    EXPECT_EQ(fl::i18n::getenv(std::u16string(u"KQ_I18N_TEST_VAR\0x", 18)), std::nullopt);
    // The variable's name has 16 units, and the lone surrogate is the 17th. Dropping it would
    // leave the name of a variable that exists, so it has to make the lookup fail.
    EXPECT_EQ(fl::i18n::getenv(std::u16string(u"KQ_I18N_TEST_VAR\xD800", 17)), std::nullopt);
}

}  // namespace
