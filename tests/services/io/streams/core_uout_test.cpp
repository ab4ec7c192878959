/*
 * Checks where text written to uout and uerr ends up. With a machine active, a write goes to the
 * sink on top of that machine's OVStream stack; with neither machine nor session it goes to
 * std::cout or std::cerr as UTF-8. The tests install SpySink objects, write through fresh or
 * long-lived streams, then compare what each sink's buffer recorded. A sink that is pushed is
 * popped again before its test body ends, so the pushes and pops have to stay paired.
 */
#include <services/io/streams/uout.hpp>

#include <iostream>
#include <sstream>

#include <gtest/gtest.h>

#include <ovm/ProcessSession.hpp>
#include <services/io/streams/OVStream.hpp>

#include "services/io/streams/core_support.hpp"

using namespace core_test;
using services::io::OVStream;
using services::io::uerr;
using services::io::uout;

TEST(CoreUout, WritesReachTheTopSinksOfTheMachinesStreams) {
    onInterpreter([] {
        auto out = SpySink::make("out");
        auto err = SpySink::make("err");
        setActiveSinks(out, err);
        uout() << u"n=" << 42 << u' ' << 2.5;
        uerr() << u"problem";
        EXPECT_EQ(out->text(), u"n=42 2.5");
        EXPECT_EQ(err->text(), u"problem");

        auto pushed = SpySink::make("pushed");
        OVStream::OVErr().push(pushed);
        uerr() << u"pushed";
        EXPECT_EQ(pushed->text(), u"pushed");
        OVStream::OVErr().pop();
    });
}

TEST(CoreUout, TargetIsLookedUpAtEveryWrite) {
    onInterpreter([] {
        auto below = SpySink::make("below");
        OVStream::OVOut().push(below);
        uout stream;
        stream << u"a";
        auto capture = SpySink::make("capture");
        OVStream::OVOut().push(capture);
        // Both writes land while capture is on top, so it records "bc" and below keeps only "a"
        // until the pop.
        stream << u"b" << u'c';
        OVStream::OVOut().pop();
        stream << u"d";
        stream.flush();
        EXPECT_EQ(below->text(), u"ad");
        EXPECT_EQ(capture->text(), u"bc");
        // The flush came after the pop, so the sync count rises for below alone; capture received
        // text but was never synced.
        EXPECT_EQ(below->buffer->syncs, 1);
        EXPECT_EQ(capture->buffer->syncs, 0);
        OVStream::OVOut().pop();
    });
}

TEST(CoreUout, NothingIsAddedAndPaddingArrivesInFull) {
    onInterpreter([] {
        auto out = SpySink::make("out");
        OVStream::OVOut().push(out);
        uout() << u"";
        EXPECT_EQ(out->text(), u"");
        uout s;
        s.width(5);
        s.fill(u'*');
        // Two digits in a width of 5 leave three fill characters, hence "***12".
        s << 12;
        EXPECT_EQ(out->text(), u"***12");
        OVStream::OVOut().pop();
    });
}

TEST(CoreUout, WithoutMachineOrSessionTextGoesToTheStandardStreams) {
    ASSERT_FALSE(ovm::ProcessSession::session());
    std::stringbuf out, err, later;
    std::streambuf* savedOut = std::cout.rdbuf(&out);
    std::streambuf* savedErr = std::cerr.rdbuf(&err);
    {
        uout u;
        u << u"caf\u00E9 ";
        // Two halves of a pair written apart still make one character.
        const char16_t smile[] = u"\U0001F600";
        u.put(smile[0]);
        u.put(smile[1]);
        uerr() << u"err";
        // The buffer of std::cout is read at every write.
        std::cout.rdbuf(&later);
        u << u"later";
    }
    // The standard streams must get their own buffers back before out, err and later go out of
    // scope, or they would keep pointers to destroyed objects.
    std::cout.rdbuf(savedOut);
    std::cerr.rdbuf(savedErr);
    EXPECT_EQ(out.str(), "caf\xC3\xA9 \xF0\x9F\x98\x80");
    EXPECT_EQ(err.str(), "err");
    EXPECT_EQ(later.str(), "later");
}

TEST(CoreUout, SessionWithoutMachineOnTheThreadFailsTheWrite) {
    ovm::ProcessSession::setSession(std::make_shared<ovm::ProcessSession>());
    uout u;  // bound to the machine's streams, but none is active here
    u << u"x";
    EXPECT_TRUE(u.bad());
    // A session left set would trip the ASSERT_FALSE at the start of the standard-stream test if
    // that ran later in the same process.
    ovm::ProcessSession::setSession(nullptr);
}

TEST(CoreUout, StreamManagerIsOneObject) {
    EXPECT_EQ(&services::io::unicode_stream_manager::get_instance(),
              &services::io::unicode_stream_manager::get_instance());
    onInterpreter([] {
        auto out = SpySink::make("out");
        OVStream::OVOut().push(out);
        EXPECT_EQ(
            services::io::unicode_stream_manager::get_instance().get_current_output_streambuf(),
            out->buffer);
        OVStream::OVOut().pop();
    });
}

TEST(CoreUout, MovedStreamKeepsWriting) {
    onInterpreter([] {
        auto out = SpySink::make("out");
        OVStream::OVOut().push(out);
        uout a;
        a << u"1";
        uout b(std::move(a));
        b << u"2";
        uout c;
        c = std::move(b);
        c << u"3";
        EXPECT_EQ(out->text(), u"123");
        OVStream::OVOut().pop();
    });
}
