// The narrow buffer of a sink converts runs of ASCII in bulk and everything
// else through its UTF-8 decoder; these cases pin the seams between the two.

#include <ovutil/io/OVSink.hpp>

#include <random>
#include <string>
#include <vector>

#include <boost/make_shared.hpp>
#include <gtest/gtest.h>

#include <fl/i18n/convert.hpp>

namespace {

using ovutil::io::OVSink;

// A UTF-16 buffer that keeps what it is given; it refuses everything after
// `capacity` units.
class RecordingBuffer : public std::basic_streambuf<char16_t> {
  public:
    std::u16string text;
    // The default leaves the buffer practically unlimited; tests lower it to make writes fail.
    std::size_t capacity = std::u16string::npos;

  protected:
    // Handles single units. An eof argument carries no character, so it succeeds without storing
    // anything, while a real unit is refused with eof once the capacity is reached.
    int_type overflow(int_type c) override {
        if (traits_type::eq_int_type(c, traits_type::eof())) {
            return traits_type::not_eof(c);
        }
        if (text.size() >= capacity) {
            return traits_type::eof();
        }
        text += traits_type::to_char_type(c);
        return c;
    }
    std::streamsize xsputn(const char16_t* s, std::streamsize n) override {
        // Taking the smaller of capacity and size keeps the subtraction from wrapping below zero.
        // With capacity 10 and an empty text, a write of 256 units stores 10 and returns 10, which
        // tells the caller that the rest was refused.
        const std::size_t room = capacity - std::min(capacity, text.size());
        const std::size_t taken = std::min(room, static_cast<std::size_t>(n));
        text.append(s, taken);
        return static_cast<std::streamsize>(taken);
    }
};

class PlainSink : public OVSink {
  public:
    using OVSink::OVSink;
    using OVSink::setUnicodeOutStreamBuffer;
    bool needsFormattingForDisplay() const override { return false; }
};

// The buffer is declared first because the sink's initializer uses it. Holding it separately also
// lets a test drop the sink and still read the recorded text.
struct Sink {
    boost::shared_ptr<RecordingBuffer> buffer = boost::make_shared<RecordingBuffer>();
    boost::shared_ptr<PlainSink> sink = boost::make_shared<PlainSink>(buffer);

    // The returned count is in bytes of the narrow text, not in the UTF-16 units that reach the
    // recorder.
    std::streamsize narrow(const std::string& text) const {
        return sink->getOutStreamBuffer()->sputn(text.data(),
                                                 static_cast<std::streamsize>(text.size()));
    }
    void unicode(const std::u16string& text) const {
        sink->getUnicodeOutStreamBuffer()->sputn(text.data(),
                                                 static_cast<std::streamsize>(text.size()));
    }
};

std::u16string ascii16(std::size_t n, char16_t c) {
    return std::u16string(n, c);
}

}  // namespace

TEST(OVSinkNarrow, AsciiRunsMeetMultiByteSequencesAndIllFormedBytes) {
    struct Case {
        const char* what;
        std::vector<std::string> writes;  // written one after another
        std::u16string expected;
    };
    // The lengths sit around 256: 300 crosses it in one run, and 255 puts the two halves of a
    // surrogate pair on units 256 and 257.
    const std::string a300(300, 'a');
    const std::string b255(255, 'b');
    const std::string c17(17, 'c');
    // A sequence cut short gives one U+FFFD for the part already read, and a continuation byte
    // without a start gives one of its own. So E2, then y, then 80 become U+FFFD, y, U+FFFD, even
    // though the bytes arrive in separate writes.
    const std::vector<Case> cases = {
        {"ascii run, then a sequence split over writes",
         {"hello wor\xE2", "\x80\xA6!"},
         u"hello wor\u2026!"},
        {"long run, then a four-byte sequence split three ways",
         {a300 + "\xF0\x9F", "\x98", "\x80" + c17},
         ascii16(300, u'a') + u"\U0001F600" + ascii16(17, u'c')},
        {"a pair completed at the last unit of a chunk",
         {b255 + "\xF0\x9F\x98\x80" + "z"},
         ascii16(255, u'b') + u"\U0001F600z"},
        {"sequence split right after a run that filled a chunk",
         {std::string(256, 'd') + "\xC3", "\xA9"},
         ascii16(256, u'd') + u"\u00E9"},
        {"ill-formed bytes amid ascii",
         {"abc\x80"
          "def\xFF"
          "ghi\xC3(xyz"},
         u"abc\uFFFDdef\uFFFDghi\uFFFD(xyz"},
        {"a truncated sequence ended by ascii in the next write",
         {"run of ascii \xE2\x80", "tail"},
         u"run of ascii \uFFFDtail"},
        {"ascii alone in writes between the bytes of a sequence is no part of it",
         {"x\xE2", "y", "\x80"},
         u"x\uFFFDy\uFFFD"},
        {"only ascii across many chunks", {std::string(1000, 'e')}, ascii16(1000, u'e')},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Sink s;
        for (const auto& w : c.writes) {
            // Bytes of an unfinished sequence count as accepted although they have produced no
            // text yet: the write of the lone byte 98 returns 1.
            EXPECT_EQ(s.narrow(w), static_cast<std::streamsize>(w.size()));
        }
        EXPECT_EQ(s.buffer->text, c.expected);
    }
}

TEST(OVSinkNarrow, IllFormedByteAtEveryPositionOfALongRun) {
    // Covers every offset within and across the 16-byte blocks of the bulk path.
    for (std::size_t at = 0; at < 48; ++at) {
        SCOPED_TRACE(at);
        // 48 bytes make three whole blocks, so the bad byte visits each offset of a first, a
        // middle and a last block.
        std::string text(48, 'q');
        text[at] = '\x80';
        std::u16string expected(48, u'q');
        // One stray byte becomes one replacement unit, so the text keeps its length of 48 and the
        // units after it keep their places.
        expected[at] = u'\uFFFD';
        Sink s;
        s.narrow(text);
        EXPECT_EQ(s.buffer->text, expected);
    }
}

TEST(OVSinkNarrow, SingleBytesTakeTheSamePath) {
    Sink s;
    auto& narrow = *s.sink->getOutStreamBuffer();
    for (char c : std::string("a\xE2\x80\xA6"
                              "b\xC3"
                              "c")) {
        // Sent one at a time, the bytes E2 80 A6 are held until the last completes U+2026. The
        // lone C3 is replaced when the following c shows that it cannot be completed.
        narrow.sputc(c);
    }
    EXPECT_EQ(s.buffer->text, u"a\u2026b\uFFFDc");
}

TEST(OVSinkNarrow, NarrowAndUnicodeWritesKeepTheirOrder) {
    Sink s;
    s.narrow(std::string(40, 'n') + "\xE2\x82");  // a sequence left unfinished
    s.unicode(u"U");
    // AC completes the E2 82 held since the first write, giving U+20AC. The 20 letters behind it
    // must come after that character.
    s.narrow("\xAC" + std::string(20, 'm'));
    s.sink->getOutStreamBuffer()->sputc('.');
    s.unicode(u"V");
    // Only the unfinished sequence waits; it is finished after the UTF-16 text.
    EXPECT_EQ(s.buffer->text, ascii16(40, u'n') + u"U\u20AC" + ascii16(20, u'm') + u".V");
}

TEST(OVSinkNarrow, SplitWritesConvertAsTheWholeText) {
    // Random mixtures of ascii, well-formed and ill-formed sequences, cut into
    // writes at random places, give what converting the whole text gives.
    const std::vector<std::string> pieces = {"a",        "hello world ", std::string(70, 'z'),
                                             "\xC3\xA9", "\xE2\x80\xA6", "\xF0\x9F\x98\x80",
                                             "\x80",     "\xFF",         "\xC3",
                                             "\xE2\x80", "\xED\xA0\x80", "\xF4\x90\x80\x80",
                                             "\xC0\xAF", "\n",           std::string(1, '\0')};
    // A fixed seed repeats the same number sequence in every run, and the round number in the
    // failure message tells which text failed.
    std::mt19937 random(12345);
    for (int round = 0; round < 300; ++round) {
        std::string text;
        const int count = std::uniform_int_distribution<int>(1, 40)(random);
        for (int i = 0; i < count; ++i) {
            text +=
                pieces[std::uniform_int_distribution<std::size_t>(0, pieces.size() - 1)(random)];
        }
        Sink s;
        std::size_t at = 0;
        while (at < text.size()) {
            // The size is at least 1 and at most what is left, so the loop always advances and
            // ends exactly at the end of the text.
            const std::size_t n =
                std::uniform_int_distribution<std::size_t>(1, text.size() - at)(random);
            // Even rounds send single bytes through sputc and odd rounds through sputn, so
            // sequences are also split between the two ways of writing.
            if (n == 1 && round % 2 == 0) {
                s.sink->getOutStreamBuffer()->sputc(text[at]);
            } else {
                s.narrow(text.substr(at, n));
            }
            at += n;
        }
        // Dropping the sink ends a sequence still unfinished with U+FFFD.
        s.sink.reset();
        ASSERT_EQ(s.buffer->text, fl::i18n::utf8_to_utf16(text)) << "round " << round;
    }
}

TEST(OVSinkNarrow, RefusedTextIsReported) {
    Sink s;
    s.buffer->capacity = 10;
    // Ten units fit, so the sink must report fewer than 600 bytes. The exact count is left open,
    // as text may be converted in chunks before the refusal is seen.
    EXPECT_LT(s.narrow(std::string(600, 'r')), 600);
    EXPECT_EQ(s.buffer->text, ascii16(10, u'r'));

    Sink t;
    t.buffer->capacity = 0;
    // With no room at all, a single character has to report eof instead of vanishing silently.
    EXPECT_EQ(t.sink->getOutStreamBuffer()->sputc('x'), std::char_traits<char>::eof());
    // The two bytes form one character, which is refused, so the write may not claim both of them.
    EXPECT_LT(t.narrow("\xC3\xA9"), 2);
}
