/*
 * Checks that text written to std::cout and std::cerr reaches the top sinks of the output and
 * error streams. Making a stream installs the forwarding, unless the process session is of kind 6.
 * A write is then forwarded only on the interpreter thread with a machine present; otherwise it
 * ends in the buffer the standard stream had before. StandardBuffers has to come before the first
 * OVStream, so that its readable buffers are the ones found and kept as that fallback.
 */
#include <services/io/streams/OVStream.hpp>

#include <atomic>
#include <iostream>
#include <sstream>
#include <thread>

#include <gtest/gtest.h>

#include <ovm/ProcessSession.hpp>
#include <ut/ut.hpp>

#include "services/io/streams/core_support.hpp"
#include "services/io/streams/forwarding_support.hpp"

using namespace core_test;
using services::io::OVStream;

// std::cout and std::cerr are forwarded once per process: every case here
// needs a process of its own (ctest runs each case alone).

namespace {

// A UTF-16 buffer that, as some sinks do, writes to std::cout itself.
class ChattyBuffer : public RecordingBuffer {
  protected:
    // Writes to std::cout from inside a write that may itself have come from std::cout, then
    // records the text.
    std::streamsize xsputn(const char16_t* s, std::streamsize n) override {
        std::cout << "[seen]";
        return RecordingBuffer::xsputn(s, n);
    }
};

}  // namespace

TEST(CoreForwarding, StandardStreamsOnTheInterpreterThreadReachTheTopSinks) {
    REQUIRE_FRESH_PROCESS();
    StandardBuffers standard;
    onInterpreter([&] {
        auto out = SpySink::make("out");
        auto err = SpySink::make("err");
        setActiveSinks(out, err);
        OVStream::OVOut();
        OVStream::OVErr();
        EXPECT_EQ(OVStream::getDefaultCoutStreamBuf(), standard.out);
        EXPECT_EQ(OVStream::getDefaultCerrStreamBuf(), standard.err);

        std::cout << "value " << 7 << std::endl;
        EXPECT_EQ(out->text(), u"value 7\n");
        EXPECT_EQ(out->buffer->syncs, 1);  // endl flushed through to the sink
        std::cerr << 'e' << "rror";
        std::cerr.flush();
        EXPECT_EQ(err->text(), u"error");

        auto pushed = SpySink::make("pushed");
        OVStream::OVOut().push(pushed);
        // The top sink is looked up at the time of the write, so a sink pushed after installation
        // gets the text.
        std::cout << "to the top";
        EXPECT_EQ(pushed->text(), u"to the top");
        OVStream::OVOut().pop();

        // Another thread's writes go where they went before.
        std::thread other([] {
            std::cout << "other thread";
            std::cerr << "other err";
        });
        // Joined before the buffers are read, so the other thread's text is complete.
        other.join();
        EXPECT_EQ(standard.out->str(), "other thread");
        EXPECT_EQ(standard.err->str(), "other err");
        EXPECT_EQ(out->text(), u"value 7\n");
    });
    EXPECT_TRUE(std::cout.good());
    EXPECT_TRUE(std::cerr.good());
}

TEST(CoreForwarding, SinkWritingToStandardOutputDoesNotLoop) {
    REQUIRE_FRESH_PROCESS();
    StandardBuffers standard;
    onInterpreter([&] {
        auto chattyBuffer = boost::make_shared<ChattyBuffer>();
        auto chatty = boost::make_shared<SpySink>("chatty", nullptr, chattyBuffer);
        OVStream::OVOut().push(chatty);
        // "x" is forwarded to the chatty sink, whose buffer prints "[seen]" while that write is
        // still running. The nested write goes to the earlier buffer instead of back to the sink,
        // which would recurse without end.
        std::cout << "x";
        EXPECT_EQ(chatty->text(), u"x");
        EXPECT_EQ(standard.out->str(), "[seen]");
        OVStream::OVOut().pop();
    });
}

TEST(CoreForwarding, InterpreterThreadWithoutAMachineWritesWhereItDidBefore) {
    REQUIRE_FRESH_PROCESS();
    StandardBuffers standard;
    onInterpreter([] { OVStream::OVOut(); });  // installs forwarding
    // Proves that forwarding is installed, so the write below really passes through it.
    EXPECT_NE(std::cout.rdbuf(), standard.out);
    std::thread interpreter([] {
        // Registers the thread as the interpreter's without making a machine, so there is no
        // stream to forward to.
        utSetSignalThread();
        std::cout << "no machine";
        utClearSignalThread();
    });
    interpreter.join();
    EXPECT_EQ(standard.out->str(), "no machine");
    EXPECT_TRUE(std::cout.good());
}

TEST(CoreForwarding, SessionOfKindSixKeepsTheStandardStreams) {
    REQUIRE_FRESH_PROCESS();
    StandardBuffers standard;
    // Set before the first stream is made, because that is when the choice to forward is taken.
    ovm::ProcessSession::setSession(
        std::make_shared<ovm::ProcessSession>(ovm::SessionOptions{0, 6}));
    onInterpreter([&] {
        auto out = SpySink::make("out");
        setActiveSinks(out, nullptr);
        OVStream::OVOut();
        OVStream::OVErr();
        EXPECT_EQ(std::cout.rdbuf(), standard.out);
        EXPECT_EQ(std::cerr.rdbuf(), standard.err);
        std::cout << "plain";
        EXPECT_EQ(standard.out->str(), "plain");
        EXPECT_EQ(out->text(), u"");
    });
    // Fixed for the process, even after the session changes.
    ovm::ProcessSession::setSession(nullptr);
    onInterpreter([&] {
        OVStream::OVOut();
        EXPECT_EQ(std::cout.rdbuf(), standard.out);
    });
}

TEST(CoreForwarding, SessionOfAnotherKindForwards) {
    REQUIRE_FRESH_PROCESS();
    StandardBuffers standard;
    // Here the 6 is in the first option and the kind is 1, so mixing up the two fields would fail
    // this test.
    ovm::ProcessSession::setSession(
        std::make_shared<ovm::ProcessSession>(ovm::SessionOptions{6, 1}));
    onInterpreter([&] {
        OVStream::OVOut();
        EXPECT_NE(std::cout.rdbuf(), standard.out);
    });
    ovm::ProcessSession::setSession(nullptr);
}
