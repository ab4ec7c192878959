// The print sink and the default print-handler factory: the road of text to
// the host's print function, blocks of 8091, flushes, and the factory's sinks.

#include <gtest/gtest.h>

#include <iostream>
#include <memory>
#include <string>
#include <vector>

#include <boost/make_shared.hpp>

#include <services/io/streams/CmdWinSinkHandle.hpp>
#include <services/io/streams/OVStream.hpp>
#include <services/io/streams/PutsFnSink.hpp>
#include <services/io/streams/uout.hpp>

#include "services/io/streams/sinks_support.hpp"

namespace {

using services::io::CmdWinSinkHandle;
using services::io::DefaultPrintHandlerSinkFactory;
using services::io::OVStream;
using services::io::PutsFnSink;
using sinks_test::onInterpreter;

// Drives a PutsFnSink through its narrow and its UTF-16 buffer and records each call of the print
// function. Both buffers feed one pending text, which leaves as UTF-8 in the order of writing,
// whichever of them is flushed. The factory part installs the factory behind the output and error
// streams and then sets a handler for each, so text passes from stream to sink to handler.
// Handlers point into recorders local to a test, so they must be replaced before those recorders
// end.
struct Printed {
    std::vector<std::string> calls;
    PutsFnSink::PutsFunction fn() {
        return [this](const char* s) {
            calls.emplace_back(s);
            return 0;
        };
    }
};

// Makes isInputRequestNecessary callable from a test and takes over the constructors of
// PutsFnSink.
class OpenPutsFnSink : public PutsFnSink {
  public:
    using PutsFnSink::isInputRequestNecessary;
    using PutsFnSink::PutsFnSink;
};

TEST(PutsFnSink, DefaultSinkSwallowsEverything) {
    PutsFnSink sink;
    std::ostream out(sink.getOutStreamBuffer().get());
    // 20000 characters are more than two blocks, so the default function is called from a full
    // area as well as from the flush.
    out << std::string(20000, 'x') << std::flush;
    EXPECT_TRUE(out.good());
    EXPECT_EQ(sink.getUnicodeOutStreamBuffer()->sputn(u"y", 1), 1);
    EXPECT_EQ(sink.getUnicodeOutStreamBuffer()->pubsync(), 0);
}

TEST(PutsFnSink, OneCallAtThe8091stCharacterAndNoneOnTheFlushAfter) {
    Printed p;
    PutsFnSink sink(p.fn());
    const std::string text(8091, 'q');
    const auto& narrow = sink.getOutStreamBuffer();
    ASSERT_EQ(narrow->sputn(text.data(), 8090), 8090);
    EXPECT_TRUE(p.calls.empty());
    narrow->sputc('q');
    ASSERT_EQ(p.calls.size(), 1u);
    EXPECT_EQ(p.calls[0], text);
    narrow->pubsync();
    // The 8091st character emptied the pending text, so neither buffer has anything left to hand
    // over.
    sink.getUnicodeOutStreamBuffer()->pubsync();
    EXPECT_EQ(p.calls.size(), 1u);
}

TEST(PutsFnSink, FlushHandsOverAllPendingTextInOneCallAsUtf8) {
    Printed p;
    PutsFnSink sink(p.fn());
    sink.getOutStreamBuffer()->sputn("narrow ", 7);
    // The length counts UTF-16 units: 5 for "wide " with its blank, 1 for the accented letter and
    // 2 for the surrogate pair, 8 in all. In UTF-8 the last two characters take 2 and 4 bytes.
    sink.getUnicodeOutStreamBuffer()->sputn(u"wide \u00e9\U0001F600", 8);
    EXPECT_TRUE(p.calls.empty());
    // Flushing the UTF-16 side also sends the narrow text written before it, in the same call.
    sink.getUnicodeOutStreamBuffer()->pubsync();
    ASSERT_EQ(p.calls.size(), 1u);
    EXPECT_EQ(p.calls[0], "narrow wide \xc3\xa9\xf0\x9f\x98\x80");
}

TEST(PutsFnSink, NewFunctionTakesThePendingText) {
    Printed first;
    Printed second;
    PutsFnSink sink(first.fn());
    sink.getOutStreamBuffer()->sputn("pending", 7);
    sink.set_function(second.fn());
    sink.getOutStreamBuffer()->pubsync();
    EXPECT_TRUE(first.calls.empty());
    EXPECT_EQ(second.calls, std::vector<std::string>{"pending"});
}

TEST(PutsFnSink, EmptyFunctionRaisesOnFlushAndKeepsTheText) {
    Printed p;
    PutsFnSink sink;
    // An empty function is not the same as the default one: the default accepts and drops text,
    // the empty one raises at the flush.
    sink.set_function(PutsFnSink::PutsFunction());
    sink.getOutStreamBuffer()->sputn("kept", 4);
    EXPECT_THROW(sink.getUnicodeOutStreamBuffer()->pubsync(), boost::bad_function_call);
    sink.set_function(p.fn());
    sink.getUnicodeOutStreamBuffer()->pubsync();
    EXPECT_EQ(p.calls, std::vector<std::string>{"kept"});
}

TEST(PutsFnSink, PendingTextIsHandedOverWhenTheSinkEnds) {
    Printed p;
    {
        // The inner scope ends the sink while the recorder still exists to take its last call.
        PutsFnSink sink(p.fn());
        sink.getOutStreamBuffer()->sputn("last", 4);
    }
    EXPECT_EQ(p.calls, std::vector<std::string>{"last"});
}

TEST(PutsFnSink, NeverRequestsInput) {
    OpenPutsFnSink sink;
    EXPECT_FALSE(sink.isInputRequestNecessary());
    // There is no result to check; the test passes if the call returns without an exception.
    sink.inputRequested();
}

TEST(DefaultPrintHandlerSinkFactory, OneFactoryWithTwoFixedSinks) {
    auto& factory = DefaultPrintHandlerSinkFactory::instance();
    EXPECT_EQ(&DefaultPrintHandlerSinkFactory::instance(), &factory);
    // The flag picks the sink: false for output, true for errors. Repeated calls must give the
    // same two objects, or a handler set later would miss streams that already hold a sink.
    auto out = factory.getCmdWinSink(false);
    auto err = factory.getCmdWinSink(true);
    ASSERT_TRUE(out && err);
    EXPECT_NE(out, err);
    EXPECT_EQ(factory.getCmdWinSink(false), out);
    EXPECT_EQ(factory.getCmdWinSink(true), err);
    EXPECT_TRUE(boost::dynamic_pointer_cast<PutsFnSink>(out));
    EXPECT_TRUE(boost::dynamic_pointer_cast<PutsFnSink>(err));
}

TEST(DefaultPrintHandlerSinkFactory, HandlersReceiveTheTextOfTheirStreamOnly) {
    Printed printed;
    Printed errors;
    onInterpreter([&] {
        auto& factory = DefaultPrintHandlerSinkFactory::instance();
        // The shared_ptr gets a deleter that does nothing, because the factory belongs to
        // instance() and must survive the release of this pointer.
        CmdWinSinkHandle::setFactory(
            std::shared_ptr<CmdWinSinkFactory>(&factory, [](CmdWinSinkFactory*) {}));
        OVStream::OVOut() << "before any handler" << std::flush;  // discarded
        // The handler takes effect in the sink that output already uses, so the streams need not
        // be set up again.
        factory.setPrintHandler(printed.fn());
        OVStream::OVOut() << "out " << 1 << std::flush;
        services::io::uout() << u"uout" << std::flush;
        // Text of std::cout arrives at the same handler as that of OVOut and uout, one call for
        // each flush.
        std::cout << "cout" << std::flush;
        OVStream::OVErr() << "err before handler" << std::flush;  // discarded
        factory.setErrorHandler(errors.fn());
        OVStream::OVErr() << "err" << std::flush;
        std::cerr << "cerr" << std::flush;
        // Takes the factory out again before the interpreter work ends.
        CmdWinSinkHandle::setFactory(nullptr);
    });
    // The pieces "out " and 1 arrive as one string because a single flush follows them. The two
    // discarded texts must not turn up here.
    EXPECT_EQ(printed.calls, (std::vector<std::string>{"out 1", "uout", "cout"}));
    EXPECT_EQ(errors.calls, (std::vector<std::string>{"err", "cerr"}));
    auto& factory = DefaultPrintHandlerSinkFactory::instance();
    factory.setPrintHandler(PutsFnSink::PutsFunction(
        [](const char*) { return 0; }));  // the recorders end with this test
    factory.setErrorHandler(PutsFnSink::PutsFunction([](const char*) { return 0; }));
}

}  // namespace
