/*
 * Checks OVStream as a stack of sinks: text goes to the top one, push and pop change the target
 * and notify the sinks, and questions such as useEcho() are answered by the top. A fresh stream
 * holds just a proxy that passes everything on to the active sink, which is why most tests set
 * active sinks first or push their own. The bodies run through onInterpreter(), except for the one
 * that checks OVPushDefaultSink off that thread. Further cases cover echo events, error pointers,
 * buffer lifetime and sinks that throw.
 */
#include <services/io/streams/OVStream.hpp>

#include <stdexcept>

#include <boost/weak_ptr.hpp>
#include <gtest/gtest.h>

#include <foundation/feature/IFeature.hpp>
#include <foundation/log/capture.hpp>
#include <foundation/log/diagnostic_logger.hpp>
#include <ovutil/eventmgr/EventMgrAccess.hpp>
#include <services/io/streams/CmdWinSinkHandle.hpp>
#include <services/io/streams/EchoEvent.hpp>

#include "services/io/streams/core_support.hpp"

using namespace core_test;
using services::io::OVStream;

namespace {

// The flush makes sure the text has reached the sink before a test compares it.
void write(std::ostream& stream, const char* text) {
    stream << text << std::flush;
}

// A sink whose narrow buffer can be replaced behind the stream's back, as a
// sink forwarding to a switchable target does.
class SwitchingSink : public SpySink {
  public:
    using SpySink::SpySink;
    // Both branches name existing pointers, so the returned reference is to a stored pointer and
    // not to a temporary. Assigning `narrow` therefore changes the answer without the stream being
    // told.
    const NarrowBufferPtr& getOutStreamBuffer() const override {
        return narrow ? narrow : SpySink::getOutStreamBuffer();
    }
    NarrowBufferPtr narrow;
};

class ThrowingSink : public SpySink {
  public:
    using SpySink::SpySink;
    // Throws on every call, so both pushing over this sink and popping it fail midway.
    void deactivate() override { throw std::runtime_error("deactivate failed"); }
};

}  // namespace

TEST(CoreOVStream, FreshStreamsHoldOnlyTheirProxyAndReachTheActiveSinks) {
    onInterpreter([] {
        auto out = SpySink::make("out");
        auto err = SpySink::make("err");
        setActiveSinks(out, err);
        OVStream& o = OVStream::OVOut();
        OVStream& e = OVStream::OVErr();
        EXPECT_EQ(&o, &OVStream::OVOut());
        // Ends the test if the stack is empty, since top() is called below.
        ASSERT_EQ(o.getStack()->size(), 1u);
        ASSERT_EQ(e.getStack()->size(), 1u);
        EXPECT_EQ(o.getStack()->top(),
                  ovutil::io::ActiveCmdWinSinkProxy::getInstance(ovutil::io::OUTPUT_STREAM, {}));
        EXPECT_EQ(e.getStack()->top(),
                  ovutil::io::ActiveCmdWinSinkProxy::getInstance(ovutil::io::ERROR_STREAM, {}));
        EXPECT_EQ(o.getStack(), o.getStack());  // the live stack, shared
        // The bytes C3 A9 are UTF-8 for U+00E9, so the sink must receive one UTF-16 unit for the
        // two.
        write(o, "to out \xC3\xA9");
        o << 42 << '\n';
        write(e, "to err");
        EXPECT_EQ(out->text(),
                  u"to out \u00E9"
                  u"42\n");
        EXPECT_EQ(err->text(), u"to err");
        EXPECT_GE(out->buffer->syncs, 1);
    });
}

TEST(CoreOVStream, PushAndPopSwitchTheTargetAndTellTheSinks) {
    onInterpreter([] {
        Log log;
        auto active = SpySink::make("active", &log);
        setActiveSinks(active, nullptr);
        OVStream& o = OVStream::OVOut();
        auto s = SpySink::make("s", &log);
        // The old top is told before the new one: the log gets "active:deactivate" and then
        // "s:activate".
        o.push(s);
        EXPECT_EQ(o.getStack()->size(), 2u);
        write(o, "pushed");
        // The mirror image: "s:deactivate" comes first and "active:activate" second, so the two
        // are not active at the same time.
        o.pop();
        write(o, " popped");
        EXPECT_EQ(s->text(), u"pushed");
        EXPECT_EQ(active->text(), u" popped");
        // The proxy passes its notifications on to the active sink (the
        // first when the stream was made).
        EXPECT_EQ(log, (Log{"active:activate", "active:deactivate", "s:activate", "s:deactivate",
                            "active:activate"}));
        EXPECT_EQ(o.getStack()->size(), 1u);
    });
}

TEST(CoreOVStream, PushOfAnotherStreamsTopSink) {
    onInterpreter([] {
        auto s = SpySink::make("s");
        OVStream::OVOut().push(s);
        // Pushes the sink that is on top of OVOut at this moment, so both streams now share `s`.
        OVStream::OVErr().push(OVStream::OVOut());
        EXPECT_EQ(OVStream::OVErr().getStack()->top(), s);
        write(OVStream::OVErr(), "e");
        EXPECT_EQ(s->text(), u"e");
    });
}

TEST(CoreOVStream, EmptyPushAndPopOfEmptyStackAreRefusedWithRecords) {
    foundation::log::CaptureSink capture;
    // Opens the two record types, 2 and 4, that the expected list below contains.
    foundation::log::set_channel_mask("services::io::OVStream", 2 | 4);
    foundation::log::set_logging_enabled(true);
    onInterpreter([] {
        auto active = SpySink::make("active");
        setActiveSinks(active, nullptr);
        OVStream& o = OVStream::OVOut();
        // A null sink is refused: the stack keeps its single entry and a record is written.
        o.push(nullptr);
        EXPECT_EQ(o.getStack()->size(), 1u);
        o.push(SpySink::make("s"));
        o.pop();
        o.pop();  // removes the proxy: the stream is left without a buffer
        EXPECT_TRUE(o.getStack()->empty());
        // An ostream without a buffer sets badbit and drops the text.
        o << "lost";
        EXPECT_TRUE(o.bad());
        // Popping an empty stack changes nothing but leaves a record.
        o.pop();
        EXPECT_TRUE(o.getStack()->empty());
        // With no sink to ask, both questions are answered with false.
        EXPECT_FALSE(o.needsFormattingForDisplay());
        EXPECT_FALSE(o.useEcho());
        o.setDirty(true);  // nothing to mark
        EXPECT_EQ(o.getErrorPointer(), u'|');
        // A push puts things right again.
        auto again = SpySink::make("again");
        // Installing a buffer also clears the stream's error state, so bad() is false again and
        // writing works.
        o.push(again);
        EXPECT_FALSE(o.bad());
        write(o, "back");
        EXPECT_EQ(again->text(), u"back");
        EXPECT_EQ(active->text(), u"");
    });
    foundation::log::set_logging_enabled(false);
    std::vector<std::pair<int, std::string>> records;
    // The capture may hold records of other channels, so only this one's are kept.
    for (const auto& r : capture.records()) {
        if (r.channel == "services::io::OVStream") {
            records.emplace_back(r.type, r.text);
        }
    }
    // One record for each push or pop, in call order: the null push, the push of "s", the pop that
    // uncovers the proxy, the pop that empties the stack, the refused pop and the last push. A
    // successful pop names the sink it uncovers, not the one it removes.
    const std::vector<std::pair<int, std::string>> expected = {
        {4, "Returning early due to null sink"},
        {2, " foundation::core::diag::demangle(*sink)=core_test::SpySink"},
        {2,
         " foundation::core::diag::demangle(*fSinkStack->top())="
         "ovutil::io::ActiveCmdWinSinkProxy"},
        {4, "empty stack"},
        {4, "Returning early due to empty stack"},
        {2, " foundation::core::diag::demangle(*sink)=core_test::SpySink"},
    };
    EXPECT_EQ(records, expected);
}

TEST(CoreOVStream, QuestionsGoToTheTopSink) {
    onInterpreter([] {
        OVStream& o = OVStream::OVOut();
        auto s = SpySink::make("s");
        // Hotlinks and echo are set to the opposite of CmdWinSink's defaults, so matching answers
        // must come from this sink.
        s->hotlinks = true;
        s->echo = false;
        o.push(s);
        EXPECT_TRUE(o.needsFormattingForDisplay());
        EXPECT_TRUE(o.supportsHotlinks());
        EXPECT_TRUE(o.supportsMore());
        EXPECT_TRUE(o.useDiary());
        EXPECT_FALSE(o.useEcho());
        EXPECT_TRUE(o.useLogging());
        o.setDirty(true);
        EXPECT_TRUE(s->isDirty());
        {
            CmdWinSinkUseAlternateBuffer alternate(s, boost::make_shared<RecordingBuffer>());
            // The alternate buffer makes the sink itself refuse logging, which lets the next check
            // show that the stream-wide setting overrides it.
            EXPECT_FALSE(o.useLogging());
            OVStream::setLogAllStreams(true);
            EXPECT_TRUE(o.useLogging());
            // The setting is static and applies to all streams, so it is put back for later tests.
            OVStream::setLogAllStreams(false);
        }
        o.pop();
    });
}

TEST(CoreOVStream, ErrorPointerFollowsWebuiAndHyperlinks) {
    onInterpreter([] {
        OVStream& e = OVStream::OVErr();
        auto plain = SpySink::make("plain");
        e.push(plain);
        EXPECT_EQ(e.getErrorPointer(), u'|');
        // Either condition is enough for the arrow. Hotlinks are tried alone here and switched off
        // before webui is tried alone.
        plain->hotlinks = true;
        EXPECT_EQ(e.getErrorPointer(), u'\u2191');
        plain->hotlinks = false;
        foundation::feature::management::getFeature("webui")->setImpl(1, "test");
        EXPECT_EQ(e.getErrorPointer(), u'\u2191');
        // Feature values outlive the test body, so webui is set back to 0.
        foundation::feature::management::getFeature("webui")->setImpl(0, "test");
        EXPECT_EQ(e.getErrorPointer(), u'|');
    });
}

TEST(CoreOVStream, EchoFollowsTheTopOutputSink) {
    auto bus = boost::make_shared<foundation::msg_svc::eventmgr::EventMgr>();
    // The active event manager is set before the streams are made, and the events below are
    // published on this same bus.
    ovutil::eventmgr::setActiveEventMgr(bus);
    onInterpreter([&] {
        auto echo = [&](const std::u16string& line) {
            foundation::msg_svc::eventmgr::publish<services::io::EchoEvent>(*bus, 0, line);
        };
        OVStream& o = OVStream::OVOut();
        OVStream& e = OVStream::OVErr();
        auto quiet = SpySink::make("quiet");
        // With this sink on top the echoed line is dropped, so its text stays empty.
        quiet->echo = false;
        o.push(quiet);
        echo(u"dropped");
        EXPECT_EQ(quiet->text(), u"");

        auto loud = SpySink::make("loud");
        o.push(loud);
        echo(u"one\n");
        // The loud sink is on top now and gets the line, although the quiet one is still below it.
        EXPECT_EQ(loud->text(), u"one\n");

        // A sink on the error stream does not decide: OVOut's top does.
        auto errQuiet = SpySink::make("errQuiet");
        errQuiet->echo = false;
        e.push(errQuiet);
        echo(u"two");
        EXPECT_EQ(loud->text(), u"one\ntwo");

        // Uncovering the quiet sink turns echoing off again, so "three" is not written to it.
        o.pop();  // back to the quiet sink
        echo(u"three");
        EXPECT_EQ(quiet->text(), u"");
        e.pop();
        o.pop();
    });
    // The active manager is a process-wide setting, so the test's bus is taken out again.
    ovutil::eventmgr::setActiveEventMgr(nullptr);
}

TEST(CoreOVStream, DefaultSinkGuardPutsTheActiveSinksOnTop) {
    onInterpreter([] {
        auto out = SpySink::make("out");
        auto err = SpySink::make("err");
        setActiveSinks(out, err);
        OVStream& o = OVStream::OVOut();
        OVStream& e = OVStream::OVErr();
        auto capture = SpySink::make("capture");
        auto errCapture = SpySink::make("errCapture");
        o.push(capture);
        e.push(errCapture);
        // The active output sink writes elsewhere for now.
        auto elsewhere = boost::make_shared<RecordingBuffer>();
        // Puts the active output sink on another buffer, so the second guard below has something
        // to switch away from and back to.
        CmdWinSinkUseAlternateBuffer alternate(out, elsewhere);
        {
            // With true, both streams get the active error sink on top, so the two writes below
            // end up in `err` one after the other.
            services::io::OVPushDefaultSink toError(true);
            write(o, "out to error sink ");
            write(e, "err");
            // The proxy, the capture sink and the one the guard pushed.
            EXPECT_EQ(o.getStack()->size(), 3u);
        }
        write(o, "captured");
        EXPECT_EQ(err->text(), u"out to error sink err");
        EXPECT_EQ(capture->text(), u"captured");
        {
            // Without the argument the active output sink is used, on its initial buffer and not
            // on `elsewhere`.
            services::io::OVPushDefaultSink toOutput;
            write(o, "initial buffer");
        }
        // On its initial buffer for the guard's life, then back elsewhere.
        EXPECT_EQ(out->text(), u"initial buffer");
        // The inner guard restored the buffer it found, which is the one `alternate` had set, and
        // not the initial one.
        EXPECT_EQ(out->getUnicodeOutStreamBuffer(), elsewhere);
        EXPECT_EQ(o.getStack()->top(), capture);
        EXPECT_EQ(e.getStack()->top(), errCapture);
    });
}

TEST(CoreOVStream, DefaultSinkGuardOffTheInterpreterThreadDoesNothing) {
    // A machine alone is not enough for the guard: the thread must also be registered as the
    // interpreter's.
    testsupport::ActiveVm vm;  // on the test's own, unregistered thread
    OVStream& o = OVStream::OVOut();
    auto s = SpySink::make("s");
    o.push(s);
    {
        services::io::OVPushDefaultSink guard(true);
        // The proxy and `s`; a guard that took effect would make it 3, and the error stream's
        // stack 2.
        EXPECT_EQ(o.getStack()->size(), 2u);
        EXPECT_EQ(OVStream::OVErr().getStack()->size(), 1u);
    }
    EXPECT_EQ(o.getStack()->top(), s);
    o.pop();
}

TEST(CoreOVStream, InstalledNarrowBufferStaysAliveWhileInstalled) {
    onInterpreter([] {
        OVStream& o = OVStream::OVOut();
        auto sink = boost::make_shared<SwitchingSink>("switching", nullptr,
                                                      boost::make_shared<RecordingBuffer>());
        auto first = boost::make_shared<std::stringbuf>();
        sink->narrow = first;
        // Watches the buffer without owning it, so expired() shows when its last owner lets go.
        boost::weak_ptr<std::stringbuf> watch = first;
        o.push(sink);
        // The sink lets go of the buffer the stream writes into.
        sink->narrow = boost::make_shared<std::stringbuf>();
        // The sink and the test have both dropped the buffer, so the stream's own reference is
        // what keeps it alive.
        first.reset();
        // Ends the test on failure, because lock() would return null and is dereferenced below.
        ASSERT_FALSE(watch.expired());
        write(o, "still safe");
        EXPECT_EQ(watch.lock()->str(), "still safe");
        o.pop();
        // Popping made the stream release the last reference.
        EXPECT_TRUE(watch.expired());
    });
}

TEST(CoreOVStream, FailedPushLeavesTheStreamOnItsTopSink) {
    onInterpreter([] {
        OVStream& o = OVStream::OVOut();
        auto stubborn = boost::make_shared<ThrowingSink>("stubborn", nullptr,
                                                         boost::make_shared<RecordingBuffer>());
        o.push(stubborn);
        auto next = SpySink::make("next");
        // Pushing deactivates the current top first, and that throws, so `next` is not added and
        // the stream keeps writing to `stubborn`.
        EXPECT_THROW(o.push(next), std::runtime_error);
        EXPECT_EQ(o.getStack()->top(), stubborn);
        write(o, "here");
        EXPECT_EQ(stubborn->text(), u"here");
        EXPECT_EQ(next->text(), u"");
        EXPECT_THROW(o.pop(), std::runtime_error);  // removed, but deactivate failed
        // The sink left the stack before the exception got out, so this text goes to the proxy
        // below it.
        write(o, "below");
        EXPECT_EQ(stubborn->text(), u"here");
        // Only the proxy remains, so the failed pop still removed exactly one sink.
        EXPECT_EQ(o.getStack()->size(), 1u);
    });
}
