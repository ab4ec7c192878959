/*
 * Exercises stream buffers that stand between a writer and its destination: one forwards
 * characters to another buffer in runs of at most 100, one fills a fixed memory range and keeps it
 * null-terminated, and one takes the place of a stream's buffer for a scope and drops leading
 * blanks. A recording buffer serves as the destination for the forwarding cases and can cut a run
 * short or refuse single characters. The trimming cases depend on scope, since the stream's own
 * buffer comes back when the trimming object is destroyed.
 */
#include <sstream>
#include <string>

#include <gtest/gtest.h>

#include <foundation/core/io/uostream.hpp>

#include "services/io/streams/detail/stream_buffers.hpp"

namespace {

using namespace services::io;
using foundation::core::io::uostringstream;

// A target that records each run it is given and takes at most `limit`
// characters of the run numbered `shortRun`.
template <class C>
struct RecordingTarget : std::basic_streambuf<C> {
    std::vector<std::streamsize> runs;
    std::basic_string<C> text;
    // Runs are numbered from 0, so -1 matches none and every run is taken whole.
    int shortRun = -1;
    std::streamsize limit = 0;
    bool refuseChars = false;

    std::streamsize xsputn(const C* s, std::streamsize n) override {
        // The size is read before this run is recorded, so it is the number of the current run.
        // The limit must not exceed n, or the append would read past the run.
        const std::streamsize take = static_cast<int>(runs.size()) == shortRun ? limit : n;
        // Records the length offered, not the length taken, so a run cut short still appears with
        // its full size.
        runs.push_back(n);
        text.append(s, take);
        return take;
    }
    // With no put area set, each sputc on this target ends up here.
    typename std::basic_streambuf<C>::int_type overflow(
        typename std::basic_streambuf<C>::int_type c) override {
        if (refuseChars) {
            return std::char_traits<C>::eof();
        }
        text.push_back(std::char_traits<C>::to_char_type(c));
        return c;
    }
};

TEST(PassThroughStreamBuf, RunsOfAHundredStopAtAShortWrite) {
    RecordingTarget<char16_t> target;
    detail::PassThroughStreamBuf<char16_t, char> buffer(&target);
    const std::string text(250, 'x');
    EXPECT_EQ(buffer.sputn(text.data(), 250), 250);
    EXPECT_EQ(target.runs, (std::vector<std::streamsize>{100, 100, 50}));
    EXPECT_EQ(target.text, std::u16string(250, u'x'));

    RecordingTarget<char> shortTarget;
    shortTarget.shortRun = 1;
    shortTarget.limit = 30;
    detail::PassThroughStreamBuf<char, char> narrow(&shortTarget);
    // The first run passes 100 characters and the second only 30, so the result is 130 and the
    // last 50 are not offered.
    EXPECT_EQ(narrow.sputn(text.data(), 250), 130);
    EXPECT_EQ(shortTarget.runs, (std::vector<std::streamsize>{100, 100}));
    EXPECT_EQ(narrow.sputn(text.data(), 0), 0);
}

TEST(PassThroughStreamBuf, SingleCharactersAndEndOfFile) {
    RecordingTarget<char16_t> target;
    detail::PassThroughStreamBuf<char16_t, char> buffer(&target);
    EXPECT_EQ(buffer.sputc('a'), 'a');
    EXPECT_EQ(target.text, u"a");
    std::ostream out(&buffer);
    out << 'b';
    EXPECT_EQ(target.text, u"ab");
    target.refuseChars = true;
    // The target's refusal must come back to the caller as end of file, not as the character.
    EXPECT_EQ(buffer.sputc('c'), std::char_traits<char>::eof());
    EXPECT_EQ(target.text, u"ab");
}

TEST(StreamBufToMemory, CutsAndStaysTerminated) {
    // The 'q' filling makes bytes that were not written recognisable.
    char area[4] = {'q', 'q', 'q', 'q'};
    detail::StreamBufToMemory<char> buffer(area, area + 4);
    std::ostream out(&buffer);
    out << "abcdef";
    EXPECT_TRUE(out.bad());
    // The explicit length of 4 brings the terminator into the comparison: three characters fit and
    // the fourth byte is the null.
    EXPECT_EQ(std::string(area, 4), std::string("abc\0", 4));

    char one[1] = {'q'};
    // One byte has room for the terminator alone, so no character of the text is kept.
    detail::StreamBufToMemory<char> small(one, one + 1);
    std::ostream outSmall(&small);
    outSmall << "abcdef";
    EXPECT_EQ(one[0], '\0');

    char none[1] = {'q'};
    // Begin equals end, so not even a terminator may be stored and the byte beyond the range keeps
    // its 'q'.
    detail::StreamBufToMemory<char> empty(none, none);
    std::ostream outEmpty(&empty);
    outEmpty << "ab";
    EXPECT_EQ(none[0], 'q');
}

TEST(TrimLeadingWhiteSpace, DropsOnlyLeadingBlanks) {
    uostringstream stream;
    {
        TrimLeadingWhiteSpaceStreamBuf<char16_t> trim(stream, true);
        stream << u"   3.1416";
        // Trimming ended with the '3' of the earlier insertion, so these blanks are kept.
        stream << u"  x";
    }
    EXPECT_EQ(stream.str(), u"3.1416  x");
}

// The stream's current buffer (the string stream's own rdbuf() always
// answers its string buffer).
std::basic_streambuf<char16_t>* current(std::basic_ostream<char16_t>& stream) {
    return stream.rdbuf();
}

TEST(TrimLeadingWhiteSpace, OnlyBlanksLeaveNothingAndTheBufferReturns) {
    uostringstream stream;
    std::basic_streambuf<char16_t>* own = current(stream);
    {
        TrimLeadingWhiteSpaceStreamBuf<char16_t> trim(stream, true);
        stream << u"    ";
        // A second write, this time of a single character, shows that blanks are still dropped
        // across separate insertions while nothing else has come.
        stream << u' ';
        EXPECT_NE(current(stream), own);
    }
    EXPECT_EQ(current(stream), own);
    stream << u"  after";
    EXPECT_EQ(stream.str(), u"  after");
}

TEST(TrimLeadingWhiteSpace, TabsAndNoBreakSpacesAreKept) {
    for (const char16_t* text : {u"\t1", u"\u00a01"}) {
        uostringstream stream;
        TrimLeadingWhiteSpaceStreamBuf<char16_t> trim(stream, true);
        stream << text;
        // The text is read while the trimming buffer is still installed, so it must already have
        // been passed on by then.
        EXPECT_EQ(stream.str(), text);
    }
}

TEST(TrimLeadingWhiteSpace, NotInstalledDoesNothing) {
    uostringstream stream;
    {
        TrimLeadingWhiteSpaceStreamBuf<char16_t> trim(stream, false);
        stream << u"  1";
    }
    EXPECT_EQ(stream.str(), u"  1");
}

TEST(TrimLeadingWhiteSpace, FailStateSurvivesTheReturn) {
    uostringstream stream;
    std::basic_streambuf<char16_t>* own = current(stream);
    {
        TrimLeadingWhiteSpaceStreamBuf<char16_t> trim(stream, true);
        // Setting a stream's buffer with rdbuf clears its error state, so the failbit survives
        // only if it is put back after the own buffer returns.
        stream.setstate(std::ios_base::failbit);
    }
    EXPECT_EQ(current(stream), own);
    EXPECT_TRUE(stream.fail());
}

}  // namespace
