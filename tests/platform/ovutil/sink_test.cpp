/*
 * Checks sinks that turn narrow UTF-8 text into UTF-16 for a buffer, and the proxy that passes
 * writes and questions on to the active sink of its stream kind. A fixture joins a sink to a
 * recording buffer; a test writes through the sink or the proxy and then compares the recorded
 * text and flush count. Active sinks are installed through the test peer and belong to the current
 * machine context, or to the process when there is none, so the context at the moment of a write
 * decides where it lands. Later tests cover how long replaced sinks and their buffers live.
 */
#include <ovutil/io/ActiveCmdWinSinkProxy.hpp>
#include <ovutil/io/OVSink.hpp>
#include <ovutil/io/RecordStreams.hpp>

#include <cstdio>
#include <memory>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include <boost/make_shared.hpp>
#include <boost/weak_ptr.hpp>
#include <gtest/gtest.h>

#include <foundation/core/io/uostream.hpp>
#include <foundation/usm/Detail.hpp>

#include "support/recording_buffer.hpp"
#include "support/sink_proxy_peer.hpp"
#include "support/vm.hpp"

namespace {

using ovutil::io::ActiveCmdWinSinkProxy;
using ovutil::io::ActiveCmdWinSinkProxyTestPeer;
using ovutil::io::OVSink;
using Peer = ActiveCmdWinSinkProxyTestPeer;
using testsupport::RecordingBuffer;

// A plain sink with answers the test chooses and a log of notifications.
class TestSink : public OVSink {
  public:
    explicit TestSink(const UnicodeBufferPtr& buffer) : OVSink(buffer) {}
    bool needsFormattingForDisplay() const override { return formatting; }
    bool supportsHotlinks() const override { return hotlinks; }
    // The log keeps the order of the notifications, so a test can tell activation from
    // deactivation.
    void activate() override { log.push_back("activate"); }
    void deactivate() override { log.push_back("deactivate"); }
    using OVSink::restoreInitialBuffers;
    using OVSink::setUnicodeOutStreamBuffer;

    // Both answers start as false, and a test sets them to see whether the proxy passes on the
    // sink's own answer.
    bool formatting = false;
    bool hotlinks = false;
    std::vector<std::string> log;
};

// The buffer comes first because the sink's initializer uses it. The fixture shares ownership of
// the sink, so tests about a sink's end have to drop this share first.
struct SinkWithRecorder {
    boost::shared_ptr<RecordingBuffer> buffer = boost::make_shared<RecordingBuffer>();
    boost::shared_ptr<TestSink> sink = boost::make_shared<TestSink>(buffer);
};

void writeNarrow(const OVSink& sink, const std::string& text) {
    sink.getOutStreamBuffer()->sputn(text.data(), static_cast<std::streamsize>(text.size()));
}

void writeUnicode(const OVSink& sink, const std::u16string& text) {
    sink.getUnicodeOutStreamBuffer()->sputn(text.data(), static_cast<std::streamsize>(text.size()));
}

}  // namespace

TEST(OVSink, NarrowTextReachesTheUnicodeBufferConvertedFromUtf8) {
    struct Case {
        const char* what;
        std::vector<std::string> writes;  // written one after another
        std::u16string expected;
    };
    // C0 can start no valid sequence, so C0 AF gives two replacements, and ED A0 80 gives three
    // because A0 may not follow ED. E2 80 is a valid beginning, so cutting it off with z gives
    // just one.
    const std::vector<Case> cases = {
        {"ascii", {"hello\n"}, u"hello\n"},
        {"two and three bytes", {"\xC3\xA9\xE2\x80\xA6"}, u"\u00E9\u2026"},
        {"four bytes make a pair", {"\xF0\x9F\x98\x80"}, u"\U0001F600"},
        {"a character split over writes", {"a\xE2", "\x80", "\xA6z"}, u"a\u2026z"},
        {"a stray continuation byte", {"a\x80z"}, u"a\uFFFDz"},
        {"a truncated sequence before ascii", {"\xE2\x80z"}, u"\uFFFDz"},
        {"an overlong form", {"\xC0\xAF"}, u"\uFFFD\uFFFD"},
        {"an encoded surrogate", {"\xED\xA0\x80"}, u"\uFFFD\uFFFD\uFFFD"},
        {"embedded NUL", {std::string("a\0b", 3)}, std::u16string(u"a\0b", 3)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A new sink for each case keeps bytes held from one case out of the next.
        SinkWithRecorder s;
        for (const auto& w : c.writes) {
            writeNarrow(*s.sink, w);
        }
        EXPECT_EQ(s.buffer->text, c.expected);
    }
}

TEST(OVSink, NarrowAndUnicodeWritesKeepTheirOrder) {
    SinkWithRecorder s;
    writeNarrow(*s.sink, "a");
    writeUnicode(*s.sink, u"b");
    s.sink->getOutStreamBuffer()->sputc('c');
    EXPECT_EQ(s.buffer->text, u"abc");
    // A flush of either buffer reaches the UTF-16 buffer.
    s.sink->getOutStreamBuffer()->pubsync();
    s.sink->getUnicodeOutStreamBuffer()->pubsync();
    // Each of the two flushes above reaches the recorder once.
    EXPECT_EQ(s.buffer->syncs, 2);
}

TEST(OVSink, SwappedBufferTakesBothKindsOfTextUntilRestored) {
    SinkWithRecorder s;
    auto other = boost::make_shared<RecordingBuffer>();
    EXPECT_TRUE(s.sink->usingInitialBuffers());
    // The swap returns the buffer that was in use, so the caller can put it back or compare it.
    auto replaced = s.sink->setUnicodeOutStreamBuffer(other);
    EXPECT_EQ(replaced, s.buffer);
    EXPECT_FALSE(s.sink->usingInitialBuffers());
    EXPECT_EQ(s.sink->getUnicodeOutStreamBuffer(), other);
    // Narrow text must follow the swap as well: n goes through the converter and still lands in
    // `other`, in front of u.
    writeNarrow(*s.sink, "n");
    writeUnicode(*s.sink, u"u");
    EXPECT_EQ(other->text, u"nu");
    EXPECT_EQ(s.buffer->text, u"");

    // Restoring hands back the buffer that had been swapped in, not the initial one.
    EXPECT_EQ(s.sink->restoreInitialBuffers(), other);
    EXPECT_TRUE(s.sink->usingInitialBuffers());
    writeNarrow(*s.sink, "i");
    EXPECT_EQ(s.buffer->text, u"i");
}

TEST(OVSink, PlainAnswersAndDirtyFlag) {
    SinkWithRecorder s;
    EXPECT_FALSE(s.sink->supportsMore());
    EXPECT_FALSE(s.sink->useDiary());
    EXPECT_FALSE(s.sink->useEcho());
    EXPECT_FALSE(s.sink->useLogging());
    EXPECT_FALSE(s.sink->isDirty());
    s.sink->setDirty(true);
    EXPECT_TRUE(s.sink->isDirty());
}

TEST(OVSink, SinkWithoutBufferDiscardsText) {
    TestSink sink{OVSink::UnicodeBufferPtr()};
    // Without a buffer a write still reports all 3 characters as taken and a flush reports
    // success, so callers see no error for discarded text.
    EXPECT_EQ(sink.getOutStreamBuffer()->sputn("abc", 3), 3);
    EXPECT_EQ(sink.getOutStreamBuffer()->pubsync(), 0);
}

TEST(OVSink, NarrowBufferOutlivingItsSinkStillWorks) {
    auto buffer = boost::make_shared<RecordingBuffer>();
    OVSink::NarrowBufferPtr narrow;
    {
        // The sink ends with this scope while `narrow` lives on. The narrow buffer therefore has
        // to keep the UTF-16 buffer reachable without going through the sink.
        TestSink sink(buffer);
        narrow = sink.getOutStreamBuffer();
    }
    narrow->sputn("late", 4);
    EXPECT_EQ(buffer->text, u"late");
}

TEST(ActiveCmdWinSinkProxy, OneProxyPerKind) {
    auto out = ActiveCmdWinSinkProxy::getInstance(ovutil::io::OUTPUT_STREAM, {});
    auto err = ActiveCmdWinSinkProxy::getInstance(ovutil::io::ERROR_STREAM, {});
    ASSERT_TRUE(out && err);
    EXPECT_NE(out, err);
    // Asking again for the same kind returns the same object, so callers may compare proxies by
    // pointer.
    EXPECT_EQ(out, ActiveCmdWinSinkProxy::getInstance(ovutil::io::OUTPUT_STREAM, {}));
    EXPECT_EQ(out->getStreamType(), ovutil::io::OUTPUT_STREAM);
    EXPECT_EQ(err->getStreamType(), ovutil::io::ERROR_STREAM);
    EXPECT_THROW(ActiveCmdWinSinkProxy::getInstance(static_cast<ovutil::io::StreamTypeEnum>(2), {}),
                 std::invalid_argument);
    // A proxy as active sink would forward to itself, so installing one is refused.
    EXPECT_THROW(Peer::set(ovutil::io::OUTPUT_STREAM, out), std::invalid_argument);
}

TEST(ActiveCmdWinSinkProxy, EverythingReachesTheActiveSinkOfItsKind) {
    testsupport::ActiveVm vm;
    auto proxy = ActiveCmdWinSinkProxy::getInstance(ovutil::io::OUTPUT_STREAM, {});
    SinkWithRecorder a, b, e;
    a.sink->formatting = true;
    a.sink->hotlinks = true;
    Peer::set(ovutil::io::OUTPUT_STREAM, a.sink);
    Peer::set(ovutil::io::ERROR_STREAM, e.sink);
    EXPECT_EQ(Peer::get(ovutil::io::OUTPUT_STREAM), a.sink);

    // The two bytes C3 A9 become one unit, so the sink receives x, U+00E9 and then y. The error
    // sink stays empty, which shows that the kinds are kept apart.
    writeNarrow(*proxy, "x\xC3\xA9");
    writeUnicode(*proxy, u"y");
    proxy->getOutStreamBuffer()->pubsync();
    EXPECT_EQ(a.buffer->text, u"x\u00E9y");
    EXPECT_EQ(a.buffer->syncs, 1);
    EXPECT_EQ(e.buffer->text, u"");
    EXPECT_TRUE(proxy->needsFormattingForDisplay());
    EXPECT_TRUE(proxy->supportsHotlinks());
    proxy->activate();
    proxy->deactivate();
    EXPECT_EQ(a.sink->log, (std::vector<std::string>{"activate", "deactivate"}));
    // The flag is stored in the active sink, not in the proxy. That is why the proxy answers false
    // again below once the other sink, never marked dirty, takes over.
    proxy->setDirty(true);
    EXPECT_TRUE(a.sink->isDirty());
    EXPECT_TRUE(proxy->isDirty());

    // A new active sink takes over at once; buffers taken earlier follow it.
    auto narrow = proxy->getOutStreamBuffer();
    Peer::set(ovutil::io::OUTPUT_STREAM, b.sink);
    narrow->sputn("z", 1);
    EXPECT_EQ(b.buffer->text, u"z");
    EXPECT_FALSE(proxy->needsFormattingForDisplay());
    EXPECT_FALSE(proxy->isDirty());
    Peer::set(ovutil::io::OUTPUT_STREAM, nullptr);
    EXPECT_FALSE(Peer::get(ovutil::io::OUTPUT_STREAM));
}

TEST(ActiveCmdWinSinkProxy, EachVirtualMachineHasItsOwnActiveSinks) {
    // One proxy serves both machines. It is fetched before either context is active, so its target
    // cannot be fixed at this point.
    auto proxy = ActiveCmdWinSinkProxy::getInstance(ovutil::io::OUTPUT_STREAM, {});
    auto vm1 = foundation::usm::VmContext::create();
    auto vm2 = foundation::usm::VmContext::create();
    SinkWithRecorder s1, s2;
    {
        foundation::usm::ScopedContext active(vm1);
        Peer::set(ovutil::io::OUTPUT_STREAM, s1.sink);
    }
    {
        foundation::usm::ScopedContext active(vm2);
        Peer::set(ovutil::io::OUTPUT_STREAM, s2.sink);
        writeNarrow(*proxy, "two");
    }
    {
        // Back in the first context the earlier sink is still installed, untouched by what was
        // done under the second one.
        foundation::usm::ScopedContext active(vm1);
        writeNarrow(*proxy, "one");
    }
    EXPECT_EQ(s1.buffer->text, u"one");
    EXPECT_EQ(s2.buffer->text, u"two");
    // A cleared machine starts without active sinks again.
    vm1->clear();
    {
        foundation::usm::ScopedContext active(vm1);
        EXPECT_FALSE(Peer::get(ovutil::io::OUTPUT_STREAM));
    }
}

TEST(ActiveCmdWinSinkProxy, WithoutAnActiveSinkTextGoesToTheConsole) {
    testsupport::ActiveVm vm;
    auto out = ActiveCmdWinSinkProxy::getInstance(ovutil::io::OUTPUT_STREAM, {});
    auto err = ActiveCmdWinSinkProxy::getInstance(ovutil::io::ERROR_STREAM, {});
    // With no sink installed the proxy answers for the console: formatting, diary and logging are
    // on; echo, paging and hotlinks are off. It also remembers the dirty flag.
    EXPECT_TRUE(out->needsFormattingForDisplay());
    EXPECT_TRUE(out->useDiary());
    EXPECT_TRUE(out->useLogging());
    EXPECT_FALSE(out->useEcho());
    EXPECT_FALSE(out->supportsMore());
    EXPECT_FALSE(out->supportsHotlinks());
    out->setDirty(true);
    EXPECT_TRUE(out->isDirty());

    // Capturing has to begin before the first write, and the flush below has to come before the
    // captured text is read.
    testing::internal::CaptureStdout();
    writeNarrow(*out, "narrow ");
    // A surrogate pair written in two halves is still one character.
    const char16_t smile[] = u"\U0001F600";
    // U+1F600 is the pair D83D DE00. The first half cannot be turned into UTF-8 alone and must be
    // held until the second completes the four bytes F0 9F 98 80.
    out->getUnicodeOutStreamBuffer()->sputc(smile[0]);
    out->getUnicodeOutStreamBuffer()->sputc(smile[1]);
    writeUnicode(*out, u" \u00E9\n");
    out->getUnicodeOutStreamBuffer()->pubsync();
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "narrow \xF0\x9F\x98\x80 \xC3\xA9\n");

    testing::internal::CaptureStderr();
    writeNarrow(*err, "to stderr\n");
    err->getOutStreamBuffer()->pubsync();
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "to stderr\n");
}

TEST(ActiveCmdWinSinkProxy, WorksThroughAUtf16Stream) {
    testsupport::ActiveVm vm;
    SinkWithRecorder s;
    Peer::set(ovutil::io::OUTPUT_STREAM, s.sink);
    foundation::core::io::uostream stream(
        ActiveCmdWinSinkProxy::getInstance(ovutil::io::OUTPUT_STREAM, {})
            ->getUnicodeOutStreamBuffer());
    // The number is formatted straight into UTF-16, and std::endl adds the newline plus the single
    // flush counted below.
    stream << u"n=" << 42 << std::endl;
    EXPECT_EQ(s.buffer->text, u"n=42\n");
    EXPECT_EQ(s.buffer->syncs, 1);
}

// The diary and the log take copies of what reaches the active sink as far
// as the sink takes part in them; while neither is installed the sink is
// not asked at all.
TEST(ActiveCmdWinSinkProxy, AsksAboutTheRecordsOnlyWhileOneIsInstalled) {
    // Counts how often the proxy asks about diary and log. The counter is mutable because the
    // questions are const methods.
    class RecordsSink : public TestSink {
      public:
        using TestSink::TestSink;
        bool useDiary() const override {
            ++questions;
            return diary;
        }
        bool useLogging() const override {
            ++questions;
            return false;
        }
        bool diary = true;
        mutable int questions = 0;
    };
    testsupport::ActiveVm vm;
    auto buffer = boost::make_shared<RecordingBuffer>();
    auto sink = boost::make_shared<RecordsSink>(buffer);
    Peer::set(ovutil::io::OUTPUT_STREAM, sink);
    auto proxy = ActiveCmdWinSinkProxy::getInstance(ovutil::io::OUTPUT_STREAM, {});
    // One call makes two operations, a write and a flush, and the counts below depend on that.
    const auto write = [&](const std::u16string& text) {
        writeUnicode(*proxy, text);
        proxy->getUnicodeOutStreamBuffer()->pubsync();
    };

    write(u"a");
    EXPECT_EQ(sink->questions, 0);

    auto diaryText = boost::make_shared<std::basic_stringbuf<char16_t>>();
    // The stream holds a bare pointer to the string buffer, so `diaryText` has to outlive it.
    auto diary = boost::make_shared<foundation::core::io::uostream>(diaryText.get());
    ovutil::io::SetDiaryStreamPtr(diary);
    write(u"b");
    EXPECT_EQ(sink->questions, 4);  // both questions for the write and for the flush
    // The diary stays installed but the sink now declines, so c reaches the sink and not the
    // diary, which still holds just b.
    sink->diary = false;
    write(u"c");
    EXPECT_EQ(diaryText->str(), u"b");

    ovutil::io::SetDiaryStreamPtr(nullptr);
    // After the diary is removed the count must stand still, so the value so far is kept for
    // comparison.
    const int asked = sink->questions;
    write(u"d");
    EXPECT_EQ(sink->questions, asked);
    EXPECT_EQ(buffer->text, u"abcd");
    Peer::set(ovutil::io::OUTPUT_STREAM, nullptr);
}

// The proxy follows every change at the next write: a new active sink, a
// buffer the sink swaps in and out, the sink's end, a cleared machine.
TEST(ActiveCmdWinSinkProxy, EachWriteFollowsTheLatestSinkAndBuffer) {
    testsupport::ActiveVm vm;
    auto proxy = ActiveCmdWinSinkProxy::getInstance(ovutil::io::OUTPUT_STREAM, {});
    // Held by pointer so that the test can destroy this fixture halfway through.
    auto a = std::make_unique<SinkWithRecorder>();
    SinkWithRecorder b;
    auto other = boost::make_shared<RecordingBuffer>();
    // Sends the text along the narrow and the UTF-16 path, so each digit arrives twice; a path
    // that kept an outdated target would show up as a missing digit.
    const auto write = [&](const std::string& text) {
        writeNarrow(*proxy, text);
        writeUnicode(*proxy, std::u16string(text.begin(), text.end()));
    };

    Peer::set(ovutil::io::OUTPUT_STREAM, a->sink);
    write("1");
    // From here 2 goes to `other`, and after the restore 3 goes to the initial buffer again. The
    // first recorder therefore ends with 1133 and the other with 22.
    a->sink->setUnicodeOutStreamBuffer(other);
    write("2");
    a->sink->restoreInitialBuffers();
    write("3");
    EXPECT_EQ(a->buffer->text, u"1133");
    EXPECT_EQ(other->text, u"22");

    // A sink replaced on the thread that wrote into it ends there and then.
    boost::weak_ptr<TestSink> watch = a->sink;
    // Drops the test's share of the sink, which stays alive as the active one until the next line
    // replaces it. If the proxy kept a share from the earlier writes, `watch` would not expire.
    a.reset();
    Peer::set(ovutil::io::OUTPUT_STREAM, b.sink);
    EXPECT_TRUE(watch.expired());
    write("4");
    EXPECT_EQ(b.buffer->text, u"44");

    // A cleared machine has no active sink: the console takes the text.
    vm.context()->clear();
    testing::internal::CaptureStdout();
    write("5");
    // Nothing flushed the proxy after the last write, so text still in the stdio buffer has to be
    // pushed out before the capture is read.
    std::fflush(stdout);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "55");
    EXPECT_EQ(b.buffer->text, u"44");
}

// A sink that replaces the active sink from within a write and writes again:
// the inner write reaches the new sink, and the outer one's sink and buffer
// stay alive until it is done, though nothing else holds them.
TEST(ActiveCmdWinSinkProxy, ASinkReplacedWithinItsOwnWriteLivesUntilTheWriteEnds) {
    // Kept outside the sink and its buffer, because the test reads these flags after both may be
    // gone.
    struct State {
        bool replaced = false;
        bool ended = false;
        bool endedDuringWrite = false;
    };
    class ReplacingBuffer : public std::basic_streambuf<char16_t> {
      public:
        ReplacingBuffer(State& state, boost::shared_ptr<OVSink> next)
            : fState(state), fNext(std::move(next)) {}

      protected:
        std::streamsize xsputn(const char16_t* s, std::streamsize n) override {
            if (!fState.replaced) {
                // Set before the nested write, so the replacement happens once even if a write
                // comes back to this buffer.
                fState.replaced = true;
                // From here the active slot no longer holds the sink whose write is running; what
                // keeps it and this buffer alive is the share taken for that write.
                Peer::set(ovutil::io::OUTPUT_STREAM, fNext);
                fNext.reset();
                writeUnicode(*ActiveCmdWinSinkProxy::getInstance(ovutil::io::OUTPUT_STREAM, {}),
                             u"inner");
            }
            // Read after the replacement and the inner write: had either ended the outer sink,
            // `ended` would already be true here.
            fState.endedDuringWrite = fState.ended;
            // Touches the buffer's own member after the replacement, so the buffer too must still
            // exist at this point.
            text.append(s, static_cast<std::size_t>(n));
            return n;
        }

      public:
        std::u16string text;

      private:
        State& fState;
        boost::shared_ptr<OVSink> fNext;
    };
    class EndingSink : public TestSink {
      public:
        EndingSink(const UnicodeBufferPtr& buffer, State& state) : TestSink(buffer), fState(state) {}
        ~EndingSink() override { fState.ended = true; }

      private:
        State& fState;
    };

    testsupport::ActiveVm vm;
    State state;
    SinkWithRecorder next;
    {
        // The local pointers end with this scope, which leaves the active slot as the owner of the
        // sink, and the sink as the owner of its buffer.
        auto buffer = boost::make_shared<ReplacingBuffer>(state, next.sink);
        Peer::set(ovutil::io::OUTPUT_STREAM, boost::make_shared<EndingSink>(buffer, state));
    }
    writeUnicode(*ActiveCmdWinSinkProxy::getInstance(ovutil::io::OUTPUT_STREAM, {}), u"outer");
    EXPECT_TRUE(state.replaced);
    EXPECT_FALSE(state.endedDuringWrite);
    EXPECT_EQ(next.buffer->text, u"inner");
    // This write goes to the new sink. The old sink's end is checked after it, so the test does
    // not demand that the sink is gone the moment the outer write returns.
    writeUnicode(*ActiveCmdWinSinkProxy::getInstance(ovutil::io::OUTPUT_STREAM, {}), u"after");
    EXPECT_TRUE(state.ended);
    EXPECT_EQ(next.buffer->text, u"innerafter");
    Peer::set(ovutil::io::OUTPUT_STREAM, nullptr);
}

// A thread that wrote through the proxy lets go of its shares when it ends:
// the sink it wrote into ends once it is replaced.
TEST(ActiveCmdWinSinkProxy, AThreadsSharesEndWithTheThread) {
    auto written = std::make_unique<SinkWithRecorder>();
    boost::weak_ptr<TestSink> watch = written->sink;
    Peer::set(ovutil::io::OUTPUT_STREAM, written->sink);
    // Gives up the fixture's share of the sink but keeps the recorder, whose text is read after
    // the thread ends.
    written->sink.reset();
    // No machine is active here or in the new thread, so both use the process's active sinks. The
    // join makes sure that the thread and whatever it held are gone before the sink is replaced.
    std::thread([] {
        writeUnicode(*ActiveCmdWinSinkProxy::getInstance(ovutil::io::OUTPUT_STREAM, {}), u"x");
    }).join();
    EXPECT_EQ(written->buffer->text, u"x");
    Peer::set(ovutil::io::OUTPUT_STREAM, nullptr);
    // Clearing the slot removed the last expected owner; a share left behind by the ended thread
    // would keep the sink alive.
    EXPECT_TRUE(watch.expired());
}
