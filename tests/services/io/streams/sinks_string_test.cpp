// The string sink: what it collects, shared buffers, and text of every
// writer reaching it from the top of a stream.

#include <gtest/gtest.h>

#include <iostream>
#include <string>

#include <boost/make_shared.hpp>

#include <services/io/streams/OVStream.hpp>
#include <services/io/streams/OVStringSink.hpp>
#include <services/io/streams/uout.hpp>

#include "services/io/streams/sinks_support.hpp"

namespace {

using services::io::OVStream;
using services::io::OVStringSink;
using sinks_test::onInterpreter;

// Writes to an OVStringSink directly and through the interpreter's streams, then reads the text
// back as UTF-16 and UTF-8. Narrow and wide writes go into one UTF-16 string buffer, which sinks
// may share, and reading leaves it as it is. On top of the output stream the sink takes what the
// writers send until it is popped.
TEST(OVStringSink, StartsEmptyWithoutFormatting) {
    OVStringSink sink;
    EXPECT_EQ(sink.getUnicodeString(), u"");
    EXPECT_EQ(sink.getString(), "");
    EXPECT_FALSE(sink.needsFormattingForDisplay());
    sink.setNeedsFormattingForDisplay(true);
    EXPECT_TRUE(sink.needsFormattingForDisplay());
    sink.setNeedsFormattingForDisplay(false);
    EXPECT_FALSE(sink.needsFormattingForDisplay());
}

TEST(OVStringSink, CollectsNarrowAndUnicodeTextInOrderWithoutDraining) {
    OVStringSink sink;
    // The count is in bytes: the accented letter takes two, so three letters, it and the blank
    // make 6.
    sink.getOutStreamBuffer()->sputn("caf\xc3\xa9 ", 6);
    sink.getUnicodeOutStreamBuffer()->sputn(u"\u20ac\U0001F600", 3);
    sink.getOutStreamBuffer()->sputc('!');
    EXPECT_EQ(sink.getUnicodeString(), u"caf\u00e9 \u20ac\U0001F600!");
    // A second read gives the same text, and the later write appends to it instead of starting
    // afresh.
    EXPECT_EQ(sink.getUnicodeString(), u"caf\u00e9 \u20ac\U0001F600!");
    EXPECT_EQ(sink.getString(), "caf\xc3\xa9 \xe2\x82\xac\xf0\x9f\x98\x80!");
    sink.getOutStreamBuffer()->sputn(" more", 5);
    EXPECT_EQ(sink.getString(), "caf\xc3\xa9 \xe2\x82\xac\xf0\x9f\x98\x80! more");
}

TEST(OVStringSink, SinksOverOneBufferReadTheSameText) {
    auto buffer = boost::make_shared<OVStringSink::StringBuffer>();
    OVStringSink first(buffer);
    OVStringSink second(buffer);
    first.getOutStreamBuffer()->sputn("one ", 4);
    second.getOutStreamBuffer()->sputn("two", 3);
    EXPECT_EQ(first.getUnicodeString(), u"one two");
    EXPECT_EQ(second.getUnicodeString(), u"one two");
    EXPECT_EQ(buffer->str(), u"one two");
}

TEST(OVStringSink, GetStringReadsThroughTheVirtualSlot) {
    // getString has to convert what the overridden getUnicodeString answers, not the buffer, which
    // is empty here.
    struct Fixed : OVStringSink {
        const std::u16string getUnicodeString() const override { return u"fixed \u00e9"; }
    } sink;
    EXPECT_EQ(sink.getString(), "fixed \xc3\xa9");
}

TEST(OVStringSink, OnTopOfOutputItTakesEveryWriterOfTheInterpreter) {
    onInterpreter([] {
        auto sink = boost::make_shared<OVStringSink>();
        OVStream::OVOut().push(sink);
        OVStream::OVOut() << "narrow " << 42 << '\n';
        // The narrow line before this one was not flushed, yet it must still come first in the
        // sink.
        services::io::uout() << u"wide \u00e9\n";
        std::cout << "forwarded" << std::endl;
        // After the pop later text goes elsewhere, while the local pointer keeps the sink alive
        // for reading.
        OVStream::OVOut().pop();
        OVStream::OVOut() << "not collected" << std::flush;
        EXPECT_EQ(sink->getString(), "narrow 42\nwide \xc3\xa9\nforwarded\n");
    });
}

}  // namespace
