// Text capture: runs split by stream kind, every writer of the interpreter,
// the capture sinks' answers, flush callbacks, nesting and failures.

#include <gtest/gtest.h>

#include <iostream>
#include <stdexcept>
#include <string>
#include <vector>

#include <boost/make_shared.hpp>

#include <foundation/log/capture.hpp>
#include <foundation/log/diagnostic_logger.hpp>
#include <services/io/streams/OVStream.hpp>
#include <services/io/streams/TextCapture.hpp>
#include <services/io/streams/uout.hpp>

#include "services/io/streams/sinks_support.hpp"

namespace {

using ovutil::io::ERROR_STREAM;
using ovutil::io::OUTPUT_STREAM;
using services::io::CapturedText;
using services::io::captureTextOf;
using services::io::OVStream;
using sinks_test::Log;
using sinks_test::onInterpreter;
using sinks_test::RecordingSink;

// Runs small pieces of writing code under captureTextOf and compares the returned list of stream
// kinds and texts with what was written. The code writes through the two streams returned here, or
// through std::cout, std::cerr, uout and uerr, and all of it lands in one list. An entry grows
// while the kind stays the same, and a change of kind starts a new one. A capture covers the top
// sinks of both stacks and uncovers them when it ends, so cases push sinks of their own or compare
// tops and depths to watch that, and they run inside onInterpreter.
OVStream& out() {
    return OVStream::OVOut();
}
OVStream& err() {
    return OVStream::OVErr();
}

TEST(CaptureTextOf, RunsAreSplitByStreamKindInWritingOrder) {
    onInterpreter([] {
        const CapturedText runs = captureTextOf([] {
            out() << "a";
            err() << "b";
            out() << "c";
        });
        // The two output entries stay apart because error text came between them: the list keeps
        // writing order and does not group by kind.
        EXPECT_EQ(runs, (CapturedText{
                            {OUTPUT_STREAM, u"a"}, {ERROR_STREAM, u"b"}, {OUTPUT_STREAM, u"c"}}));
        // Two inserts of the same kind extend one entry, so "a" and "b" come back as "ab".
        EXPECT_EQ(captureTextOf([] {
                      out() << "a"
                            << "b";
                  }),
                  (CapturedText{{OUTPUT_STREAM, u"ab"}}));
    });
}

TEST(CaptureTextOf, TakesEveryWriterOfTheInterpreter) {
    onInterpreter([] {
        const CapturedText runs = captureTextOf([] {
            out() << "narrow " << 7 << ' ';
            services::io::uout() << u"wide\u00e9 ";
            // std::cout is flushed by hand before the kind changes, while std::cerr has unitbuf
            // set by the standard and flushes after each insert.
            std::cout << "cout" << std::flush;
            services::io::uerr() << u"uerr ";
            std::cerr << "cerr";
            out() << '\n';
        });
        // The newline gets an entry of its own although output text exists already, since only the
        // last entry can be extended.
        EXPECT_EQ(runs, (CapturedText{{OUTPUT_STREAM, u"narrow 7 wide\u00e9 cout"},
                                      {ERROR_STREAM, u"uerr cerr"},
                                      {OUTPUT_STREAM, u"\n"}}));
    });
}

TEST(CaptureTextOf, NothingWrittenAndNoCodeGiveNothing) {
    Log log;
    onInterpreter([&] {
        auto top = RecordingSink::make("top", &log);
        out().push(top);
        // Drops what the push logged, so that the next comparison covers the capture alone.
        log.clear();
        EXPECT_TRUE(captureTextOf([] {}).empty());
        // Covering a sink deactivates it and uncovering activates it again. No sync entry appears,
        // so the covered sink is not flushed on the way.
        EXPECT_EQ(log, (Log{"top:deactivate", "top:activate"}));
        log.clear();
        // Calling an empty std::function would throw std::bad_function_call; the capture returns
        // an empty list before it touches the stacks.
        EXPECT_TRUE(captureTextOf(std::function<void()>()).empty());
        EXPECT_TRUE(log.empty());  // no push, no pop, no flush
        out().pop();
    });
}

TEST(CaptureTextOf, EmptyAndSingleCharacterWritesAreRuns) {
    onInterpreter([] {
        const CapturedText runs = captureTextOf([] {
            // Taken from the capture sinks on top of the stacks, so that writes of zero characters
            // reach the capture buffers directly.
            const auto& wideOut = out().getStack()->top()->getUnicodeOutStreamBuffer();
            const auto& wideErr = err().getStack()->top()->getUnicodeOutStreamBuffer();
            wideOut->sputn(u"", 0);  // empty list: a new empty entry
            wideErr->sputn(u"", 0);  // other kind: a new empty entry
            // Joins the empty error entry made just before, which is why the result holds u"x" and
            // no separate empty error run.
            wideErr->sputc(u'x');
            out().rdbuf()->sputc('y');
        });
        EXPECT_EQ(runs, (CapturedText{
                            {OUTPUT_STREAM, u""}, {ERROR_STREAM, u"x"}, {OUTPUT_STREAM, u"y"}}));
    });
}

TEST(CaptureTextOf, CaptureSinksAnswerAsTheSinksTheyCover) {
    onInterpreter([] {
        auto top = RecordingSink::make("top");
        // Mixed values, so that a capture sink with one fixed answer for everything would fail.
        top->answers = {true, true, true, false, false, true};
        out().push(top);
        captureTextOf([&] {
            // Shows that the answers below come from a sink lying over `top` and not from `top`
            // itself.
            EXPECT_NE(out().getStack()->top(), top);
            EXPECT_TRUE(out().supportsMore());
            EXPECT_TRUE(out().supportsHotlinks());
            EXPECT_TRUE(out().needsFormattingForDisplay());
            EXPECT_FALSE(out().useDiary());
            EXPECT_FALSE(out().useEcho());
            EXPECT_TRUE(out().useLogging());
        });
        out().pop();
    });
}

TEST(CaptureTextOf, ExceptionOfTheCodeReachesTheCallerWithBothStreamsRestored) {
    onInterpreter([] {
        const auto outTop = out().getStack()->top();
        const auto errTop = err().getStack()->top();
        const auto outDepth = out().getStack()->size();
        EXPECT_THROW(captureTextOf([] {
                         // Text written before the throw has no way back to the caller, as no list
                         // is returned.
                         out() << "lost";
                         throw std::runtime_error("failed");
                     }),
                     std::runtime_error);
        EXPECT_EQ(out().getStack()->top(), outTop);
        EXPECT_EQ(err().getStack()->top(), errTop);
        EXPECT_EQ(out().getStack()->size(), outDepth);
        // The stream writes into its old top again.
        auto after = RecordingSink::make("after");
        out().push(after);
        out() << "visible" << std::flush;
        out().pop();
        // `after` was popped already, but the test still holds it and can read its text.
        EXPECT_EQ(after->text(), u"visible");
    });
}

TEST(CaptureTextOf, FlushCallbackSeesTheLiveListAndMayDrainIt) {
    onInterpreter([] {
        CapturedText streamed;
        std::vector<int> kinds;
        const CapturedText rest = captureTextOf(
            [] {
                out() << "one" << std::flush;
                err() << "two" << std::flush;
                out() << "three";
            },
            [&](CapturedText& list, ovutil::io::StreamTypeEnum kind) {
                kinds.push_back(kind);
                for (auto& entry : list) {
                    streamed.push_back(entry);
                }
                // The list is the capture's own, so clearing it here keeps "one" from being copied
                // again at the next flush.
                list.clear();
            });
        // The callback emptied the list at the final flushes too, which leaves nothing to return.
        EXPECT_TRUE(rest.empty());
        EXPECT_EQ(streamed,
                  (CapturedText{
                      {OUTPUT_STREAM, u"one"}, {ERROR_STREAM, u"two"}, {OUTPUT_STREAM, u"three"}}));
        // Two flushes by the code, then the error and output streams' final ones.
        EXPECT_EQ(kinds, (std::vector<int>{0, 1, 1, 0}));
    });
}

TEST(CaptureTextOf, FlushCallbackThatKeepsTheListLeavesTheResultWhole) {
    onInterpreter([] {
        int calls = 0;
        const CapturedText runs =
            captureTextOf([] { out() << "kept" << std::flush; },
                          [&](CapturedText&, ovutil::io::StreamTypeEnum) { ++calls; });
        EXPECT_EQ(runs, (CapturedText{{OUTPUT_STREAM, u"kept"}}));
        // One call for the flush in the code, then one for each stream when the capture ends.
        // Leaving the list alone does not make the entry appear twice.
        EXPECT_EQ(calls, 3);
    });
}

TEST(CaptureTextOf, NestedCaptureSeesOnlyItsOwnText) {
    onInterpreter([] {
        CapturedText inner;
        const CapturedText outer = captureTextOf([&] {
            out() << "before ";
            inner = captureTextOf([] {
                out() << "inner";
                err() << "inner error";
            });
            out() << "after";
        });
        EXPECT_EQ(inner, (CapturedText{{OUTPUT_STREAM, u"inner"}, {ERROR_STREAM, u"inner error"}}));
        // The outer capture sees neither inner write, so the inner error text does not split its
        // run: "before " and "after" join in one entry.
        EXPECT_EQ(outer, (CapturedText{{OUTPUT_STREAM, u"before after"}}));
    });
}

// A sink that fails when it is made active again after being covered.
class ReactivationRefusingSink : public RecordingSink {
  public:
    using RecordingSink::RecordingSink;
    // Passes the buffer, name and log that the inherited constructor takes; the log is null
    // because this case reads none.
    static boost::shared_ptr<ReactivationRefusingSink> make() {
        return boost::make_shared<ReactivationRefusingSink>(
            boost::make_shared<sinks_test::LoggingBuffer>("refusing", nullptr), "refusing",
            nullptr);
    }
    // The push is the first activation and succeeds. The second comes when the capture uncovers
    // the sink, and that one throws.
    void activate() override {
        if (++activations > 1) {
            throw std::runtime_error("cannot take the stream back");
        }
    }
    int activations = 0;
};

TEST(CaptureTextOf, SinkFailingWhenTheCaptureEndsIsLoggedAndTheStackPopped) {
    onInterpreter([] {
        auto refusing = ReactivationRefusingSink::make();
        out().push(refusing);
        // Counted with the refusing sink already in place, so it is the depth the stack must have
        // again after the capture.
        const auto depth = out().getStack()->size();
        foundation::log::CaptureSink capture;
        foundation::log::set_logging_enabled(true);
        // The error event has to be enabled before the capture runs, as the record is made while
        // the capture ends.
        foundation::log::set_channel_mask("services::io::TextCapture",
                                          foundation::log::event_error);
        CapturedText text;
        // The failure in activate() must not cost the caller the text that was already captured.
        EXPECT_NO_THROW(text = captureTextOf([] { out() << "kept"; }));
        foundation::log::set_logging_enabled(false);
        EXPECT_EQ(text, (CapturedText{{OUTPUT_STREAM, u"kept"}}));
        // The capture sink is gone from the stack even though activating the sink below it threw.
        EXPECT_EQ(out().getStack()->size(), depth);
        EXPECT_EQ(out().getStack()->top(), refusing);
        std::vector<foundation::log::CaptureSink::Record> records;
        for (const auto& r : capture.records()) {  // other channels may be on too
            if (r.channel == "services::io::TextCapture") {
                records.push_back(r);
            }
        }
        // ASSERT stops here on a wrong count, because records[0] below needs an element.
        ASSERT_EQ(records.size(), 1u);
        EXPECT_EQ(records[0].channel, "services::io::TextCapture");
        EXPECT_EQ(records[0].type, foundation::log::event_error);
        // A fixed prefix followed by the what() text of the exception thrown in activate().
        EXPECT_EQ(records[0].text,
                  "restoring the output stream at the end of a capture failed: cannot take the "
                  "stream back");
        out().pop();
    });
}

}  // namespace
