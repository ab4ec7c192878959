// The UTF-16 to narrow adaptor: conversion, pairs split over writes and
// flushes, ill-formed input, flushing and failures of the narrow buffer.

#include <gtest/gtest.h>

#include <algorithm>
#include <ostream>
#include <random>
#include <sstream>
#include <stdexcept>
#include <string>

#include <boost/make_shared.hpp>

#include <fl/i18n/convert.hpp>
#include <foundation/core/io/ustreambuf_adaptor.hpp>

using foundation::core::io::make_ustreambuf_adaptor;

namespace {

// A narrow buffer that counts its flushes and may refuse everything.
class CountingBuf : public std::stringbuf {
  public:
    // Lets a test tell bytes that were merely written from an explicit flush.
    int syncs = 0;
    bool refuse = false;

  protected:
    int sync() override {
        ++syncs;
        return std::stringbuf::sync();
    }
    // Returning 0 tells the caller that no byte was taken. The switch acts on sputn only: a byte
    // given to this buffer with sputc would go round it.
    std::streamsize xsputn(const char* s, std::streamsize n) override {
        return refuse ? 0 : std::stringbuf::xsputn(s, n);
    }
};

// narrow must be declared before wide, whose initializer uses it. Holding narrow here as well
// keeps the bytes readable after a test has reset wide.
struct Adapted {
    boost::shared_ptr<CountingBuf> narrow = boost::make_shared<CountingBuf>();
    boost::shared_ptr<std::basic_streambuf<char16_t>> wide = make_ustreambuf_adaptor(narrow, "");
    std::string bytes() const { return narrow->str(); }
};

TEST(UstreambufAdaptor, ConvertsEveryLengthOfUtf8) {
    struct Case {
        std::u16string in;
        std::string out;
    };
    const Case cases[] = {
        {u"plain", "plain"},
        {u"\u00e9", "\xc3\xa9"},
        {u"\u20ac", "\xe2\x82\xac"},
        {u"\U0001F600", "\xf0\x9f\x98\x80"},
        {u"a\u00e9\u20ac\U0001F600z", "a\xc3\xa9\xe2\x82\xac\xf0\x9f\x98\x80z"},
        {std::u16string(u"a\0b", 3), std::string("a\0b", 3)},
    };
    for (const Case& c : cases) {
        Adapted a;
        // The count returned is in UTF-16 units, not bytes: U+1F600 counts as 2 although it
        // becomes four bytes.
        EXPECT_EQ(a.wide->sputn(c.in.data(), static_cast<std::streamsize>(c.in.size())),
                  static_cast<std::streamsize>(c.in.size()));
        EXPECT_EQ(a.bytes(), c.out);
    }
}

TEST(UstreambufAdaptor, WritesReachTheNarrowBufferAtOnce) {
    Adapted a;
    // No flush follows, so the byte can only be visible if the adaptor passes converted text on
    // during the write itself.
    a.wide->sputc(u'x');
    EXPECT_EQ(a.bytes(), "x");
    EXPECT_EQ(a.narrow->syncs, 0);
}

TEST(UstreambufAdaptor, PairSplitOverTwoWritesOrAFlushStaysOneCharacter) {
    const std::u16string pair = u"\U0001F600";
    {
        Adapted a;
        // 0xD83D alone has no UTF-8 form, so nothing may come out until 0xDE00 completes U+1F600.
        a.wide->sputc(pair[0]);
        EXPECT_EQ(a.bytes(), "");
        a.wide->sputc(pair[1]);
        EXPECT_EQ(a.bytes(), "\xf0\x9f\x98\x80");
    }
    {
        Adapted a;
        a.wide->sputc(pair[0]);
        // A flush with a half pending must succeed and keep the half. Replacing it here would turn
        // the character into two replacement characters once the low half arrives.
        EXPECT_EQ(a.wide->pubsync(), 0);
        a.wide->sputn(&pair[1], 1);
        EXPECT_EQ(a.bytes(), "\xf0\x9f\x98\x80");
    }
}

TEST(UstreambufAdaptor, LoneSurrogatesBecomeReplacementCharacters) {
    const std::string fffd = "\xef\xbf\xbd";
    {
        Adapted a;
        // No later unit can complete a low half that has no high half before it, so it is replaced
        // and the following letter is converted as usual.
        const std::u16string in = {0xDC00, u'a'};
        a.wide->sputn(in.data(), 2);
        EXPECT_EQ(a.bytes(), fffd + "a");
    }
    {
        Adapted a;
        // The first 0xD800 is broken off by the letter, the second by another high half. That one,
        // 0xD801, then pairs with 0xDC00: 0x10000 + (1 << 10) is U+10400, or F0 90 90 80.
        const std::u16string in = {0xD800, u'a', 0xD800, 0xD801, 0xDC00};
        a.wide->sputn(in.data(), static_cast<std::streamsize>(in.size()));
        EXPECT_EQ(a.bytes(), fffd + "a" + fffd + "\xf0\x90\x90\x80");
    }
    {
        // Declared outside the inner scope so that the bytes can be read after the adaptor is
        // gone; its destruction is what turns the pending half into a replacement character.
        auto narrow = boost::make_shared<CountingBuf>();
        {
            auto wide = make_ustreambuf_adaptor(narrow, "");
            wide->sputc(0xD83D);
        }
        EXPECT_EQ(narrow->str(), fffd);
    }
}

TEST(UstreambufAdaptor, LongBlocksConvertWhole) {
    std::u16string in;
    std::string out;
    // Each round adds three units and six bytes, 9000 units and 18000 bytes in all. A block
    // boundary at 512 units, for instance, would fall inside a pair, since 512 = 3 * 170 + 2.
    for (int i = 0; i < 3000; ++i) {
        in += u"\u00e9\U0001F600";
        out += "\xc3\xa9\xf0\x9f\x98\x80";
    }
    Adapted a;
    EXPECT_EQ(a.wide->sputn(in.data(), static_cast<std::streamsize>(in.size())),
              static_cast<std::streamsize>(in.size()));
    EXPECT_EQ(a.bytes(), out);
}

// Mostly ASCII with long runs (converted in bulk), characters of two to
// four bytes and lone halves, written in pieces of random length (pairs and
// chunk boundaries split too): the bytes are those of the whole text.
TEST(UstreambufAdaptor, TextInPiecesConvertsAsTheWholeText) {
    // The fixed seed gives the same texts on each run, so a failure can be repeated.
    std::mt19937 rng(77);
    const char16_t others[] = {0x00E9, 0x20AC, 0xD83D, 0xDE00, 0xDC00, 0xFFFD, 0x7F, 0x80};
    for (int round = 0; round < 300; ++round) {
        std::u16string text;
        const int n = static_cast<int>(rng() % 3000);
        for (int i = 0; i < n; ++i) {
            // About 19 of 20 units are printable ASCII, 0x20 to 0x7E. The rest are drawn singly,
            // so 0xD83D and 0xDE00 form a pair only when they happen to be neighbours.
            text.push_back(rng() % 20 != 0 ? static_cast<char16_t>(0x20 + rng() % 0x5F)
                                           : others[rng() % std::size(others)]);
        }
        Adapted a;
        std::size_t at = 0;
        while (at < text.size()) {
            // A piece has 1 to 1500 units, cut to what is left, so it is never empty and the loop
            // ends. An empty text skips the loop.
            const std::size_t piece = std::min<std::size_t>(text.size() - at, 1 + rng() % 1500);
            ASSERT_EQ(a.wide->sputn(text.data() + at, static_cast<std::streamsize>(piece)),
                      static_cast<std::streamsize>(piece));
            at += piece;
        }
        a.wide.reset();  // ends a pending half
        ASSERT_EQ(a.bytes(), fl::i18n::to_string(text));
    }
}

TEST(UstreambufAdaptor, FlushFlushesTheNarrowBuffer) {
    Adapted a;
    // The plain stream is used only for write and flush, which need no char16_t facets. The flush
    // goes through the adaptor's sync to the narrow one.
    std::basic_ostream<char16_t> out(a.wide.get());
    out.write(u"ab", 2);
    out.flush();
    EXPECT_EQ(a.narrow->syncs, 1);
    EXPECT_EQ(a.bytes(), "ab");
}

TEST(UstreambufAdaptor, RefusedBytesAreReportedAsFailure) {
    Adapted a;
    a.narrow->refuse = true;
    // A single unit reports failure as eof, a block as a count of 0 units taken.
    EXPECT_EQ(a.wide->sputc(u'x'), std::char_traits<char16_t>::eof());
    EXPECT_EQ(a.wide->sputn(u"xyz", 3), 0);
}

TEST(UstreambufAdaptor, KeepsTheNarrowBufferAlive) {
    auto narrow = boost::make_shared<CountingBuf>();
    auto wide = make_ustreambuf_adaptor(narrow, "UTF-8");
    // Stays valid after narrow.reset() only because the adaptor holds a share of the buffer.
    CountingBuf* raw = narrow.get();
    narrow.reset();
    wide->sputn(u"still here", 10);
    EXPECT_EQ(raw->str(), "still here");
}

TEST(UstreambufAdaptor, AcceptsOnlyUtf8AndRefusesNoBuffer) {
    auto narrow = boost::make_shared<std::stringbuf>();
    for (const char* name : {"", "UTF-8", "utf-8", "UTF8", "utf8"}) {
        EXPECT_NE(make_ustreambuf_adaptor(narrow, name), nullptr) << name;
    }
    try {
        // Caught by hand because the message, which quotes the rejected name, is compared too.
        make_ustreambuf_adaptor(narrow, "latin1");
        FAIL() << "latin1 accepted";
    } catch (const std::invalid_argument& e) {
        EXPECT_STREQ(e.what(), "make_ustreambuf_adaptor: unsupported encoding \"latin1\"");
    }
    EXPECT_THROW(make_ustreambuf_adaptor(nullptr, ""), std::invalid_argument);
}

}  // namespace
