// The print-callback stream buffer: when text reaches the function, in what
// blocks, and what happens on failure, without a function and at the end.

#include <gtest/gtest.h>

#include <ostream>
#include <stdexcept>
#include <string>
#include <vector>

#include <services/io/streams/PutsFnStreamBuffer.hpp>

using services::io::PutsFnStreamBuffer;

namespace {

// Writes text through sputn, sputc or a std::ostream and compares the strings that reach a
// callback with what was written. Characters collect in a put area of 8090 places; a sync, one
// character more than fits, or the destructor hands the pending text over in one call. A callback
// that answers -1 or throws still uses the text up, while an empty function raises and leaves it
// pending. The callback is chosen at hand-over, so set_function also decides where earlier text
// goes.
constexpr int kPutArea = 8090;

// Records every string handed over; answers `result`.
struct Recorder {
    std::vector<std::string> calls;
    int result = 0;
    // The returned callback keeps a pointer to this Recorder, and the buffer may still call it
    // from its destructor. A Recorder must therefore be declared before its buffer, so that it
    // ends after it.
    PutsFnStreamBuffer::PutsFunction fn() {
        return [this](const char* s) {
            // Copies the text, so a recorded call stays as it was when the buffer reuses its
            // memory.
            calls.emplace_back(s);
            return result;
        };
    }
};

// Opens the protected overflow for the end-of-file case.
class OpenBuffer : public PutsFnStreamBuffer {
  public:
    using PutsFnStreamBuffer::overflow;
    using PutsFnStreamBuffer::PutsFnStreamBuffer;
};

// The alphabet repeats every 26 characters, so a lost or doubled character shows in a comparison;
// text(28) ends in "zab".
std::string text(std::size_t n) {
    std::string s;
    for (std::size_t i = 0; i < n; ++i) {
        s.push_back(static_cast<char>('a' + i % 26));
    }
    return s;
}

TEST(PutsFnStreamBuffer, FlushWithNothingPendingCallsNothing) {
    Recorder r;
    PutsFnStreamBuffer buf(r.fn());
    EXPECT_EQ(buf.pubsync(), 0);
    EXPECT_TRUE(r.calls.empty());
}

TEST(PutsFnStreamBuffer, FlushHandsOverPendingTextOnceAndReturnsItsLength) {
    Recorder r;
    PutsFnStreamBuffer buf(r.fn());
    buf.sputn("hello ", 6);
    buf.sputn("world\n", 6);
    EXPECT_TRUE(r.calls.empty());
    // The result is the number of characters handed over, 6 + 6 = 12. The area is empty
    // afterwards, so the second sync answers 0 without a call.
    EXPECT_EQ(buf.pubsync(), 12);
    ASSERT_EQ(r.calls.size(), 1u);
    EXPECT_EQ(r.calls[0], "hello world\n");
    EXPECT_EQ(buf.pubsync(), 0);
    EXPECT_EQ(r.calls.size(), 1u);
}

TEST(PutsFnStreamBuffer, FullPutAreaGoesOutAtThe8091stCharacter) {
    Recorder r;
    PutsFnStreamBuffer buf(r.fn());
    const std::string all = text(kPutArea + 1);
    ASSERT_EQ(buf.sputn(all.data(), kPutArea), kPutArea);
    EXPECT_TRUE(r.calls.empty());
    // With 8090 places taken, this character goes through overflow, which joins it to the block
    // and hands over all 8091 at once. sputc answers the character as an unsigned value, hence the
    // cast.
    EXPECT_EQ(buf.sputc(all.back()), static_cast<unsigned char>(all.back()));
    ASSERT_EQ(r.calls.size(), 1u);
    EXPECT_EQ(r.calls[0], all);
    EXPECT_EQ(buf.pubsync(), 0);
    EXPECT_EQ(r.calls.size(), 1u);
}

TEST(PutsFnStreamBuffer, ExactlyAFullPutAreaWaitsForTheFlush) {
    Recorder r;
    PutsFnStreamBuffer buf(r.fn());
    const std::string all = text(kPutArea);
    std::ostream out(&buf);
    out << all;
    // Filling the last place triggers no call yet; it takes a further character or a flush.
    EXPECT_TRUE(r.calls.empty());
    out.flush();
    ASSERT_EQ(r.calls.size(), 1u);
    EXPECT_EQ(r.calls[0], all);
}

TEST(PutsFnStreamBuffer, LongWriteGoesOutInBlocksOf8091) {
    Recorder r;
    PutsFnStreamBuffer buf(r.fn());
    const std::string all = text(20000);
    std::ostream out(&buf);
    out << all << std::flush;
    ASSERT_EQ(r.calls.size(), 3u);
    EXPECT_EQ(r.calls[0].size(), 8091u);
    EXPECT_EQ(r.calls[1].size(), 8091u);
    // 20000 = 8091 + 8091 + 3818: two blocks leave during the write, the rest with the flush.
    EXPECT_EQ(r.calls[2].size(), 3818u);
    EXPECT_EQ(r.calls[0] + r.calls[1] + r.calls[2], all);
}

TEST(PutsFnStreamBuffer, TheSizeIsThePublicConstant) {
    // Taking its address needs the library's definition of the constant.
    const int* size = &PutsFnStreamBuffer::TARNSSIZE;
    EXPECT_EQ(*size, 8092);
    // Two of the 8092 places stay outside the put area: one for the character that overflows it,
    // one for the NUL that ends the string.
    EXPECT_EQ(kPutArea, PutsFnStreamBuffer::TARNSSIZE - 2);
}

TEST(PutsFnStreamBuffer, FailedPrintLeavesTheStreamGoodAndLaterTextStillArrives) {
    Recorder r;
    r.result = -1;
    PutsFnStreamBuffer buf(r.fn());
    std::ostream out(&buf);
    out << "lost?" << std::flush;
    // std::ostream sets badbit when its buffer's sync answers -1, so the buffer must not pass the
    // callback's -1 on.
    EXPECT_TRUE(out.good());
    ASSERT_EQ(r.calls.size(), 1u);
    EXPECT_EQ(r.calls[0], "lost?");

    out << "next" << std::flush;
    EXPECT_TRUE(out.good());
    ASSERT_EQ(r.calls.size(), 2u);
    EXPECT_EQ(r.calls[1], "next");

    buf.sputn("again", 5);
    // After a failed print, sync answers 0 instead of the 5 characters it offered.
    EXPECT_EQ(buf.pubsync(), 0);
    ASSERT_EQ(r.calls.size(), 3u);
    EXPECT_EQ(r.calls[2], "again");
}

TEST(PutsFnStreamBuffer, FailedPrintAtAFullPutAreaStillTakesTheCharacter) {
    Recorder r;
    r.result = -1;
    PutsFnStreamBuffer buf(r.fn());
    const std::string all = text(kPutArea + 1);
    buf.sputn(all.data(), kPutArea);
    EXPECT_EQ(buf.sputc('x'), 'x');
    ASSERT_EQ(r.calls.size(), 1u);
    EXPECT_EQ(r.calls[0], all.substr(0, kPutArea) + "x");

    std::ostream out(&buf);
    out << all << std::flush;
    EXPECT_TRUE(out.good());
    // The failed block was dropped, so these 8091 characters start in an empty area and make
    // exactly one more call.
    ASSERT_EQ(r.calls.size(), 2u);
    EXPECT_EQ(r.calls[1], all);
}

TEST(PutsFnStreamBuffer, NulInsideTheTextEndsWhatTheFunctionSees) {
    Recorder r;
    PutsFnStreamBuffer buf(r.fn());
    buf.sputn("ab\0cd", 5);
    // The function gets a C string, so the count stops at the NUL: 2 of the 5 characters.
    EXPECT_EQ(buf.pubsync(), 2);
    ASSERT_EQ(r.calls.size(), 1u);
    EXPECT_EQ(r.calls[0], "ab");
    EXPECT_EQ(buf.pubsync(), 0);  // the rest of that block is gone
    EXPECT_EQ(r.calls.size(), 1u);
}

TEST(PutsFnStreamBuffer, PendingTextGoesToTheFunctionSetLast) {
    Recorder first;
    Recorder second;
    PutsFnStreamBuffer buf(first.fn());
    buf.sputn("pending", 7);
    buf.set_function(second.fn());
    buf.pubsync();
    EXPECT_TRUE(first.calls.empty());
    ASSERT_EQ(second.calls.size(), 1u);
    EXPECT_EQ(second.calls[0], "pending");
}

TEST(PutsFnStreamBuffer, WithoutAFunctionTheTextStaysPending) {
    Recorder r;
    PutsFnStreamBuffer buf(PutsFnStreamBuffer::PutsFunction{});
    buf.sputn("kept", 4);
    EXPECT_THROW(buf.pubsync(), boost::bad_function_call);
    // The second throw shows that the first failed sync did not discard the text.
    EXPECT_THROW(buf.pubsync(), boost::bad_function_call);
    buf.set_function(r.fn());
    EXPECT_EQ(buf.pubsync(), 4);
    ASSERT_EQ(r.calls.size(), 1u);
    EXPECT_EQ(r.calls[0], "kept");
}

TEST(PutsFnStreamBuffer, WithoutAFunctionAFullPutAreaRefusesTheNextCharacter) {
    Recorder r;
    PutsFnStreamBuffer buf(PutsFnStreamBuffer::PutsFunction{});
    const std::string all = text(kPutArea);
    buf.sputn(all.data(), kPutArea);
    EXPECT_THROW(buf.sputc('x'), boost::bad_function_call);
    buf.set_function(r.fn());
    // The refused 'x' must leave no trace: the area is still full with its 8090 characters, and
    // 'y' takes the 8091st place.
    buf.sputc('y');
    ASSERT_EQ(r.calls.size(), 1u);
    EXPECT_EQ(r.calls[0], all + "y");
}

TEST(PutsFnStreamBuffer, OverflowWithEndOfFileOnlySyncs) {
    Recorder r;
    OpenBuffer buf(r.fn());
    buf.sputn("abc", 3);
    // End-of-file is no character to store. The answer must differ from eof, since eof would mean
    // failure, and this holds even when the print fails below.
    EXPECT_NE(buf.overflow(std::char_traits<char>::eof()), std::char_traits<char>::eof());
    ASSERT_EQ(r.calls.size(), 1u);
    EXPECT_EQ(r.calls[0], "abc");
    EXPECT_NE(buf.overflow(std::char_traits<char>::eof()), std::char_traits<char>::eof());
    EXPECT_EQ(r.calls.size(), 1u);

    r.result = -1;
    buf.sputn("d", 1);
    EXPECT_NE(buf.overflow(std::char_traits<char>::eof()), std::char_traits<char>::eof());
    ASSERT_EQ(r.calls.size(), 2u);
    EXPECT_EQ(r.calls[1], "d");
}

TEST(PutsFnStreamBuffer, DestructorHandsPendingTextOver) {
    Recorder r;
    {
        PutsFnStreamBuffer buf(r.fn());
        buf.sputn("last words", 10);
    }
    ASSERT_EQ(r.calls.size(), 1u);
    EXPECT_EQ(r.calls[0], "last words");
    { PutsFnStreamBuffer buf(r.fn()); }
    EXPECT_EQ(r.calls.size(), 1u);
}

TEST(PutsFnStreamBuffer, DestructorSwallowsErrors) {
    int calls = 0;
    // An exception leaving the destructor would end the program, so both a throwing callback and
    // an empty function have to be caught inside it.
    EXPECT_NO_THROW({
        PutsFnStreamBuffer buf([&](const char*) -> int {
            ++calls;
            throw std::runtime_error("host print failed");
        });
        buf.sputn("x", 1);
    });
    EXPECT_EQ(calls, 1);
    EXPECT_NO_THROW({
        PutsFnStreamBuffer buf(PutsFnStreamBuffer::PutsFunction{});
        buf.sputn("x", 1);
    });
}

TEST(PutsFnStreamBuffer, ExceptionOfThePrintFunctionReachesTheFlusher) {
    PutsFnStreamBuffer buf([](const char*) -> int { throw std::runtime_error("boom"); });
    buf.sputn("x", 1);
    EXPECT_THROW(buf.pubsync(), std::runtime_error);
    // A function that throws has already been given the text, unlike an empty function, where the
    // text stays for the next sync.
    EXPECT_NO_THROW(buf.pubsync());  // the text was handed over: nothing pending
}

}  // namespace
