/*
 * Checks the command window sink's default answers, its Ctrl-C and input handling, the guards that
 * switch its buffer for a scope, and the adapter that wraps a plain platform sink. Output lands in
 * RecordingBuffer objects, where a test can compare the UTF-16 text and count the syncs. The
 * guards act when built and undo it when destroyed, so the inner braces are part of what is
 * tested. Logging and the enumeration hook are set for the whole process: logging is switched off
 * again, while the hook stays set.
 */
#include <services/io/streams/CmdWinSink.hpp>
#include <services/io/streams/NoInputSinkAdapter.hpp>

#include <cstring>
#include <stdexcept>

#include <boost/weak_ptr.hpp>

#include <gtest/gtest.h>

#include <foundation/log/capture.hpp>
#include <foundation/log/diagnostic_logger.hpp>

#include "services/io/streams/core_support.hpp"

using core_test::Log;
using core_test::RecordingBuffer;
using core_test::SpySink;

namespace {

// Exposes the sink's buffer operations to compare with the guards.
class ProbeSink : public SpySink {
  public:
    using OVSink::setUnicodeOutStreamBuffer;
    using SpySink::SpySink;
};

// A plain platform sink whose answers can change after it is wrapped.
class PlainSink : public ovutil::io::OVSink {
  public:
    // The flags start as a mix of true and false, so an adapter answering with one constant would
    // fail.
    explicit PlainSink(const UnicodeBufferPtr& buffer) : OVSink(buffer) {}
    bool supportsMore() const override { return more; }
    bool needsFormattingForDisplay() const override { return formatting; }
    bool useDiary() const override { return diary; }
    bool useEcho() const override { return echo; }
    bool useLogging() const override { return logging; }
    bool supportsHotlinks() const override { return hotlinks; }
    bool more = true, formatting = false, diary = true, echo = false, logging = true,
         hotlinks = true;
};

// This and trueFn differ in address and in answer, so the hook test can tell a repeated value from
// a new one. Both ignore the argument, which is why passing nullptr works.
bool falseFn(const oxArray*) {
    return false;
}
bool trueFn(const oxArray*) {
    return true;
}

}  // namespace

TEST(CoreCmdWinSink, DefaultsForTheCommandWindow) {
    auto sink = SpySink::make("s");
    const CmdWinSink& base = *sink;
    EXPECT_TRUE(base.supportsMore());
    // The qualified call bypasses virtual dispatch and reaches CmdWinSink's own default, because
    // SpySink answers this question, like useEcho(), from a field that tests can set.
    EXPECT_FALSE(base.CmdWinSink::supportsHotlinks());
    EXPECT_TRUE(base.needsFormattingForDisplay());
    EXPECT_TRUE(base.CmdWinSink::useEcho());
    EXPECT_TRUE(base.useDiary());
    EXPECT_TRUE(base.useLogging());
}

TEST(CoreCmdWinSink, CtrlCWritesOneLineEndSyncsAndMarksDirty) {
    auto sink = SpySink::make("s");
    // Shows that the flag starts false, so the last check can credit ctrlCProcessed() with setting
    // it.
    EXPECT_FALSE(sink->isDirty());
    sink->ctrlCProcessed();
    EXPECT_EQ(sink->text(), u"\n");
    EXPECT_EQ(sink->buffer->syncs, 1);
    EXPECT_TRUE(sink->isDirty());
}

TEST(CoreCmdWinSink, InputRequestedAsksFirst) {
    auto sink = SpySink::make("s");
    sink->inputRequested();
    // The first request finds inputNecessary false and is dropped. After the flag is set the
    // second one counts, so the total is 1 and not 2.
    EXPECT_EQ(sink->inputRequests, 0);
    sink->inputNecessary = true;
    sink->inputRequested();
    EXPECT_EQ(sink->inputRequests, 1);
}

TEST(CoreCmdWinSink, InputRequestedIsTracedOnItsChannel) {
    foundation::log::CaptureSink capture;
    // The mask opens record types 32 and 64 on this channel, the two expected below in that order.
    foundation::log::set_channel_mask("services::io::CmdWinSink", 32 | 64);
    foundation::log::set_logging_enabled(true);
    auto sink = SpySink::make("s");
    // inputNecessary is still false here, so the call is traced even though no input gets
    // requested.
    sink->inputRequested();
    foundation::log::set_logging_enabled(false);
    const auto records = capture.records();
    // An assertion that ends the test, because the lines below index both records.
    ASSERT_EQ(records.size(), 2u);
    EXPECT_EQ(records[0].channel, "services::io::CmdWinSink");
    EXPECT_EQ(records[0].type, 32);
    EXPECT_EQ(records[1].type, 64);
    EXPECT_NE(records[0].text.find("inputRequested"), std::string::npos);
}

TEST(CoreCmdWinSink, LoggingAndDiaryFollowTheInitialBufferAndForceLogging) {
    auto sink = boost::make_shared<ProbeSink>("s", nullptr, boost::make_shared<RecordingBuffer>());
    auto other = boost::make_shared<RecordingBuffer>();
    {
        CmdWinSinkUseAlternateBuffer guard(sink, other);
        // With the sink off its initial buffer, both diary and logging answer false.
        EXPECT_FALSE(sink->useDiary());
        EXPECT_FALSE(sink->useLogging());
        // setForceLogging() returns the previous setting: false here, and true when it is switched
        // off below. Forcing changes the logging answer alone; the diary still answers false.
        EXPECT_FALSE(sink->setForceLogging(true));
        EXPECT_TRUE(sink->useLogging());
        EXPECT_FALSE(sink->useDiary());
        EXPECT_TRUE(sink->setForceLogging(false));
        EXPECT_FALSE(sink->useLogging());
    }
    EXPECT_TRUE(sink->useDiary());
    EXPECT_TRUE(sink->useLogging());
}

TEST(CoreCmdWinSink, NestedAlternateBuffersRestoreInReverseOrder) {
    auto sink = boost::make_shared<ProbeSink>("s", nullptr, boost::make_shared<RecordingBuffer>());
    auto a = boost::make_shared<RecordingBuffer>();
    auto b = boost::make_shared<RecordingBuffer>();
    // Fetches the buffer anew for each write, so the text goes to whichever one is installed at
    // that moment.
    auto write = [&](const char* text) {
        sink->getOutStreamBuffer()->sputn(text, static_cast<std::streamsize>(strlen(text)));
    };
    write("0");
    {
        CmdWinSinkUseAlternateBuffer guardA(sink, a);
        write("1");
        {
            CmdWinSinkUseAlternateBuffer guardB(sink, b);
            write("2");
            EXPECT_EQ(sink->getUnicodeOutStreamBuffer(), b);
        }
        write("3");
        EXPECT_EQ(sink->getUnicodeOutStreamBuffer(), a);
    }
    write("4");
    // The digits show the path: 0 goes to the initial buffer, 1 to a, 2 to b, 3 to a again once
    // guardB ends, and 4 to the initial buffer.
    EXPECT_EQ(sink->text(), u"04");
    EXPECT_EQ(a->text, u"13");
    EXPECT_EQ(b->text, u"2");
    EXPECT_TRUE(sink->usingInitialBuffers());
}

TEST(CoreCmdWinSink, GuardsOverNoSinkOrWithoutActionDoNothing) {
    int calls = 0;
    // Counts its runs and returns an empty pointer as the buffer to put back, leaving the sink
    // itself untouched.
    CmdWinSinkBufferGuard::BufferAction counting = [&](CmdWinSink*) {
        ++calls;
        return CmdWinSinkBufferGuard::UnicodeBufferPtr();
    };
    { CmdWinSinkBufferGuard guard(boost::shared_ptr<CmdWinSink>(), counting); }
    EXPECT_EQ(calls, 0);
    { CmdWinSinkUseAlternateBuffer guard(nullptr, boost::make_shared<RecordingBuffer>()); }

    auto sink = SpySink::make("s");
    const auto initial = sink->getUnicodeOutStreamBuffer();
    { CmdWinSinkBufferGuard guard(sink, CmdWinSinkBufferGuard::BufferAction()); }
    // An empty action is not called, and the guard's destructor then leaves the buffer alone.
    EXPECT_EQ(sink->getUnicodeOutStreamBuffer(), initial);
    // An action that ran is undone even when it returned no buffer.
    {
        CmdWinSinkBufferGuard guard(sink, counting);
        EXPECT_EQ(calls, 1);
    }
    // The guard put back what the action returned, so the sink now holds no buffer.
    EXPECT_FALSE(sink->getUnicodeOutStreamBuffer());
}

TEST(CoreNoInputSinkAdapter, KeepsTheAnswersItFoundAndSharesTheBufferAndDirtyFlag) {
    auto buffer = boost::make_shared<RecordingBuffer>();
    auto plain = boost::make_shared<PlainSink>(buffer);
    services::io::NoInputSinkAdapter adapter(plain);
    plain->hotlinks = false;
    plain->more = false;
    // Both answers were flipped after wrapping and the adapter still gives the old ones, because
    // it took them when it was built.
    EXPECT_TRUE(adapter.supportsHotlinks());
    EXPECT_TRUE(adapter.supportsMore());
    EXPECT_FALSE(adapter.needsFormattingForDisplay());
    EXPECT_TRUE(adapter.useDiary());
    EXPECT_FALSE(adapter.useEcho());
    EXPECT_TRUE(adapter.useLogging());

    EXPECT_FALSE(adapter.isDirty());
    // Set through the adapter and read from both sides: there is one flag, the wrapped sink's.
    adapter.setDirty(true);
    EXPECT_TRUE(plain->isDirty());
    EXPECT_TRUE(adapter.isDirty());

    // The counts leave out the terminating zero: "via adapter " is 12 characters and "direct" is
    // 6.
    adapter.getOutStreamBuffer()->sputn("via adapter ", 12);
    plain->getOutStreamBuffer()->sputn("direct", 6);
    EXPECT_EQ(buffer->text, u"via adapter direct");

    // Cleared first, so the check below proves that ctrlCProcessed() on the adapter marks the
    // wrapped sink.
    plain->setDirty(false);
    adapter.ctrlCProcessed();
    EXPECT_EQ(buffer->text, u"via adapter direct\n");
    EXPECT_TRUE(plain->isDirty());
    adapter.inputRequested();  // asks for nothing and does not fail
    EXPECT_THROW(services::io::NoInputSinkAdapter(nullptr), std::invalid_argument);
}

TEST(CoreNoInputSinkAdapter, KeepsTheWrappedSinkAlive) {
    auto buffer = boost::make_shared<RecordingBuffer>();
    auto plain = boost::make_shared<PlainSink>(buffer);
    // A weak pointer does not keep the sink alive, so expired() tells whether the adapter still
    // owns it.
    boost::weak_ptr<PlainSink> watch = plain;
    auto adapter = boost::make_shared<services::io::NoInputSinkAdapter>(plain);
    // Gives up the test's own reference, leaving the adapter's to keep the sink alive.
    plain.reset();
    EXPECT_FALSE(watch.expired());
    adapter.reset();
    EXPECT_TRUE(watch.expired());
}

TEST(CoreEnumerationHook, InstalledOnceAndAsked) {
    // Holds only while no hook has been installed in this process, so it must come before the
    // first ioSetEnumeration().
    EXPECT_FALSE(isEnumeration(nullptr));
    ioSetEnumeration(&trueFn);
    // Setting the same function again is accepted; only a different value is refused.
    EXPECT_NO_THROW(ioSetEnumeration(&trueFn));
    try {
        ioSetEnumeration(&falseFn);
        FAIL() << "no exception";
    } catch (const std::logic_error& e) {
        EXPECT_STREQ(e.what(), "attempted to assign isEnumerationImpl twice to different values.");
    }
    // Null counts as a different value too, so an installed hook cannot be removed this way.
    EXPECT_THROW(ioSetEnumeration(nullptr), std::logic_error);
    // The refused calls left trueFn in place.
    EXPECT_TRUE(isEnumeration(nullptr));
}
