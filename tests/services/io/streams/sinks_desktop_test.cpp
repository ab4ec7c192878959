// The desktop-redirecting sink: forwarding to the no-desktop or desktop sink,
// switching with and without flush, traces, switches during a call, and
// buffer handles that outlive a switch.

#include <gtest/gtest.h>

#include <array>
#include <future>
#include <string>
#include <thread>

#include <boost/make_shared.hpp>
#include <boost/weak_ptr.hpp>

#include <foundation/log/capture.hpp>
#include <foundation/log/diagnostic_logger.hpp>
#include <services/io/streams/DesktopRedirectingSink.hpp>
#include <services/io/streams/NoInputSinkAdapter.hpp>
#include <services/io/streams/PutsFnSink.hpp>

#include "services/io/streams/sinks_support.hpp"

namespace {

using ovm::sinks::DesktopRedirectingSink;
using sinks_test::Log;
using sinks_test::RecordingSink;

// Drives a DesktopRedirectingSink built over a no-desktop sink and checks which target is reached
// after a desktop sink is set, replaced or taken away. RecordingSink targets write operations
// under their own name into a shared Log, so one comparison shows both the receiver and the order.
// Print-sink cases show instead whether a switch handed pending text on. The rest covers reverts
// with no target to go back to, the two trace channels named here, buffer references kept across
// switches, and the display questions one by one.
const char* const kGeneral = "ovm::sinks::DesktopRedirectingSink::general";
const char* const kSwitching = "ovm::sinks::DesktopRedirectingSink::switching";

// Opens the sink's own input operations.
class OpenRedirectingSink : public DesktopRedirectingSink {
  public:
    using DesktopRedirectingSink::DesktopRedirectingSink;
    using DesktopRedirectingSink::isInputRequestNecessary;
    using DesktopRedirectingSink::requestInput;
};

// Every forwarded operation, noted by the target in `log`.
void exerciseAll(DesktopRedirectingSink& sink) {
    sink.activate();
    sink.deactivate();
    // Leaves no entry in the log, so the eight calls here give seven entries; the flag is checked
    // through isDirty.
    sink.setDirty(true);
    // Appears in the log as "sync", because the target writes a newline and flushes it.
    sink.ctrlCProcessed();
    sink.doClc();
    sink.doHome();
    // The target logs "request" only if its inputNecessary is set, so callers set it first.
    sink.inputRequested();
    sink.keyStrokeRequested(ovutil::prompt::InputRequester{4});
}

TEST(DesktopRedirectingSink, NewSinkForwardsEverythingToTheNoDesktopSink) {
    Log log;
    auto noDesktop = RecordingSink::make("nd", &log);
    // Alternating values, so that two neighbouring answers exchanged by mistake would show.
    noDesktop->answers = {true, false, true, false, true, false};
    noDesktop->inputNecessary = true;
    DesktopRedirectingSink sink(noDesktop);

    EXPECT_TRUE(sink.supportsMore());
    EXPECT_FALSE(sink.supportsHotlinks());
    EXPECT_TRUE(sink.needsFormattingForDisplay());
    EXPECT_FALSE(sink.useDiary());
    EXPECT_TRUE(sink.useEcho());
    EXPECT_FALSE(sink.useLogging());
    // Compares the addresses of the returned references: the sink hands out the target's own
    // pointer object and not a copy of it.
    EXPECT_EQ(&sink.getUnicodeOutStreamBuffer(), &noDesktop->getUnicodeOutStreamBuffer());
    EXPECT_EQ(&sink.getOutStreamBuffer(), &noDesktop->getOutStreamBuffer());
    EXPECT_EQ(sink.getCurrentSink(), noDesktop);

    exerciseAll(sink);
    EXPECT_EQ(log, (Log{"nd:activate", "nd:deactivate", "nd:sync", "nd:clc", "nd:home",
                        "nd:request", "nd:keystroke"}));
    EXPECT_TRUE(noDesktop->isDirty());
    EXPECT_TRUE(sink.isDirty());
    EXPECT_EQ(noDesktop->text(), u"\n");  // ctrlCProcessed ran in the target
    EXPECT_EQ(noDesktop->lastRequester, 4);
}

TEST(DesktopRedirectingSink, OwnInputOperationsNeverRequestInput) {
    Log log;
    auto noDesktop = RecordingSink::make("nd", &log);
    // The target would ask for input, yet the redirecting sink's own operation answers false.
    // Requests reach a target through inputRequested instead.
    noDesktop->inputNecessary = true;
    OpenRedirectingSink sink(noDesktop);
    EXPECT_FALSE(sink.isInputRequestNecessary());
    sink.requestInput();
    sink.setDesktopSink(RecordingSink::make("d", &log));
    EXPECT_FALSE(sink.isInputRequestNecessary());
    sink.requestInput();
    // Neither target was touched, and installing the desktop sink left no entry either.
    EXPECT_TRUE(log.empty());
}

TEST(DesktopRedirectingSink, DesktopSinkTakesEverythingUntilReverted) {
    Log log;
    auto noDesktop = RecordingSink::make("nd", &log);
    auto desktop = RecordingSink::make("d", &log);
    // Set on the desktop sink alone, so this answer changes with each switch: true while it is
    // current, false after the revert.
    desktop->answers.supportsHotlinks = true;
    desktop->inputNecessary = true;
    DesktopRedirectingSink sink(noDesktop);

    sink.setDesktopSink(desktop);
    EXPECT_EQ(sink.getCurrentSink(), desktop);
    EXPECT_TRUE(sink.supportsHotlinks());
    EXPECT_EQ(sink.getUnicodeOutStreamBuffer(), desktop->buffer());
    // Narrow characters arrive in the same text that the wide buffer collects.
    sink.getOutStreamBuffer()->sputn("to desktop", 10);
    EXPECT_EQ(desktop->text(), u"to desktop");
    exerciseAll(sink);
    // No entry begins with "nd:", so the no-desktop sink takes no part while a desktop sink is
    // set.
    EXPECT_EQ(log, (Log{"d:activate", "d:deactivate", "d:sync", "d:clc", "d:home", "d:request",
                        "d:keystroke"}));

    log.clear();
    sink.revertToNoDesktop();
    EXPECT_EQ(sink.getCurrentSink(), noDesktop);
    EXPECT_FALSE(sink.supportsHotlinks());
    EXPECT_EQ(sink.getUnicodeOutStreamBuffer(), noDesktop->buffer());
    sink.getOutStreamBuffer()->sputn("back", 4);
    EXPECT_EQ(noDesktop->text(), u"back");
    // The newline comes from ctrlCProcessed in exerciseAll; "back" was written after the revert
    // and did not reach this sink.
    EXPECT_EQ(desktop->text(), u"to desktop\n");
}

TEST(DesktopRedirectingSink, RevertFlushesTheUnicodeBufferThenTheNarrowBuffer) {
    Log log;
    auto noDesktop = RecordingSink::make("nd", &log);
    // Gives the narrow side a buffer that logs under its own name; otherwise the two flushes could
    // not be told apart.
    noDesktop->useLoggingNarrowBuffer();
    DesktopRedirectingSink sink(noDesktop);
    sink.setDesktopSink(RecordingSink::make("d", &log));
    sink.revertToNoDesktop();
    // The sink being returned to is flushed, and the desktop sink being left is not.
    EXPECT_EQ(log, (Log{"nd:sync", "nd-narrow:sync"}));
}

// The no-desktop sink is a print sink: its pending text shows whether a
// switch flushed it.
struct PrintNoDesktop {
    // Declared before the sink so that it is destroyed after it, as the sink's function appends to
    // this string.
    std::string printed;
    // The function holds `this`, so the object must stay where it is and outlive every use of the
    // sink.
    boost::shared_ptr<services::io::PutsFnSink> noDesktop =
        boost::make_shared<services::io::PutsFnSink>([this](const char* s) {
            printed += s;
            return 0;
        });
};

TEST(DesktopRedirectingSink, RevertHandsPendingNoDesktopTextOver) {
    PrintNoDesktop p;
    DesktopRedirectingSink sink(p.noDesktop);
    sink.getOutStreamBuffer()->sputn("pending", 7);
    sink.setDesktopSink(RecordingSink::make("d"));
    // Setting a desktop sink does not flush the no-desktop sink; its text waits for the revert.
    EXPECT_EQ(p.printed, "");
    sink.revertToNoDesktop();
    EXPECT_EQ(p.printed, "pending");
}

TEST(DesktopRedirectingSink, RevertWithoutFlushAndEmptyDesktopSinkLeaveTextPending) {
    PrintNoDesktop p;
    DesktopRedirectingSink sink(p.noDesktop);
    sink.getOutStreamBuffer()->sputn("pending", 7);
    auto desktop = RecordingSink::make("d");
    sink.setDesktopSink(desktop);
    // Switches back as revertToNoDesktop does, but leaves the text in the buffer.
    sink.testOnlyRevertWithoutFlush();
    EXPECT_EQ(sink.getCurrentSink(), p.noDesktop);
    sink.setDesktopSink(desktop);
    // An empty desktop sink also makes the no-desktop sink current again, without the flush of a
    // regular revert.
    sink.setDesktopSink(nullptr);
    EXPECT_EQ(sink.getCurrentSink(), p.noDesktop);
    EXPECT_EQ(p.printed, "");
    // An explicit sync brings the text out, which proves that it was still pending and not lost.
    sink.getUnicodeOutStreamBuffer()->pubsync();
    EXPECT_EQ(p.printed, "pending");
}

TEST(DesktopRedirectingSink, EmptyDesktopSinkNeedsNoNoDesktopSink) {
    // A redirecting sink may be built over an empty pointer and works as long as a desktop sink is
    // set.
    DesktopRedirectingSink sink{boost::shared_ptr<CmdWinSink>()};
    auto desktop = RecordingSink::make("d");
    sink.setDesktopSink(desktop);
    EXPECT_EQ(sink.getCurrentSink(), desktop);
    sink.setDesktopSink(nullptr);
    // With neither sink there is no current one. Setting an empty desktop sink accepts that state,
    // unlike the two reverts in the death test.
    EXPECT_EQ(sink.getCurrentSink(), nullptr);
}

TEST(DesktopRedirectingSinkDeathTest, RevertWithoutNoDesktopSinkEndsTheProcess) {
    // In this style the child process runs the test binary again from its start, which suits
    // programs where other threads may exist.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_DEATH(
        {
            DesktopRedirectingSink sink{boost::shared_ptr<CmdWinSink>()};
            sink.revertToNoDesktop();
        },
        "Fatal: nodesktop_");
    // The revert without flush makes the same check for a no-desktop sink and ends with the same
    // message.
    EXPECT_DEATH(
        {
            DesktopRedirectingSink sink{boost::shared_ptr<CmdWinSink>()};
            sink.testOnlyRevertWithoutFlush();
        },
        "Fatal: nodesktop_");
}

TEST(DesktopRedirectingSink, InputRequestedIsTracedOnSwitchingTheRestOnGeneral) {
    foundation::log::CaptureSink capture;
    foundation::log::set_logging_enabled(true);
    foundation::log::set_channel_mask(kGeneral, 32 | 64);
    foundation::log::set_channel_mask(kSwitching, 32 | 64);
    DesktopRedirectingSink sink(RecordingSink::make("nd"));

    auto channelsOf = [&](auto&& call) {
        // Drops earlier records, so that the result belongs to this one call.
        capture.clear();
        call();
        std::vector<std::pair<std::string, int>> seen;
        for (const auto& r : capture.records()) {
            seen.emplace_back(r.channel, r.type);
        }
        return seen;
    };
    using Seen = std::vector<std::pair<std::string, int>>;
    // A traced call leaves two records on one channel, type 32 and then type 64.
    EXPECT_EQ(channelsOf([&] { sink.inputRequested(); }),
              (Seen{{kSwitching, 32}, {kSwitching, 64}}));
    EXPECT_EQ(channelsOf([&] { sink.isDirty(); }), (Seen{{kGeneral, 32}, {kGeneral, 64}}));
    EXPECT_EQ(channelsOf([&] { sink.getUnicodeOutStreamBuffer(); }),
              (Seen{{kGeneral, 32}, {kGeneral, 64}}));
    // Changing the target is traced on the switching channel too, even when the new desktop sink
    // is empty.
    EXPECT_EQ(channelsOf([&] { sink.setDesktopSink(nullptr); }),
              (Seen{{kSwitching, 32}, {kSwitching, 64}}));
    // Asking for the current sink leaves no record on either channel.
    EXPECT_EQ(channelsOf([&] { sink.getCurrentSink(); }), Seen{});
    foundation::log::set_logging_enabled(false);
}

TEST(DesktopRedirectingSink, BufferHandlesOfAReplacedDesktopSinkStayValid) {
    DesktopRedirectingSink sink(RecordingSink::make("nd"));
    auto desktop = RecordingSink::make("d");
    // Watches the sink without keeping it alive.
    boost::weak_ptr<RecordingSink> watch = desktop;
    // Keeps the buffer itself alive for reading at the end; it does not own the sink.
    auto written = desktop->buffer();
    sink.setDesktopSink(desktop);
    // From here on the redirecting sink is what keeps the desktop sink alive.
    desktop.reset();
    // Both handles are references to pointers and own nothing, so they would dangle if the
    // replaced sink were destroyed.
    const auto& unicode = sink.getUnicodeOutStreamBuffer();
    const auto& narrow = sink.getOutStreamBuffer();
    sink.setDesktopSink(RecordingSink::make("d2"));
    sink.revertToNoDesktop();
    // Still alive after a replacement and a revert: the redirecting sink holds on to targets it no
    // longer uses.
    EXPECT_FALSE(watch.expired());
    unicode->sputn(u"late", 4);
    narrow->sputn("r", 1);
    // The wide "late" and the narrow "r" went into the same buffer of the replaced sink.
    EXPECT_EQ(written->str(), u"later");
}

// Each display question reaches the answer of the same name, through the
// redirecting sink (live) and through the no-input adapter (recorded).
TEST(DesktopRedirectingSink, EachDisplayQuestionGetsItsOwnAnswer) {
    struct Question {
        const char* name;
        bool sinks_test::Answers::*answer;
        // A pointer to the base class member, so the same table entry can be called on the
        // redirecting sink and on the adapter.
        bool (ovutil::io::OVSink::*ask)() const;
    };
    const std::array<Question, 6> questions{{
        {"supportsMore", &sinks_test::Answers::supportsMore, &ovutil::io::OVSink::supportsMore},
        {"supportsHotlinks", &sinks_test::Answers::supportsHotlinks,
         &ovutil::io::OVSink::supportsHotlinks},
        {"needsFormattingForDisplay", &sinks_test::Answers::needsFormattingForDisplay,
         &ovutil::io::OVSink::needsFormattingForDisplay},
        {"useDiary", &sinks_test::Answers::useDiary, &ovutil::io::OVSink::useDiary},
        {"useEcho", &sinks_test::Answers::useEcho, &ovutil::io::OVSink::useEcho},
        {"useLogging", &sinks_test::Answers::useLogging, &ovutil::io::OVSink::useLogging},
    }};
    for (const Question& on : questions) {
        auto target = RecordingSink::make("t");
        // Has to come before the adapter is built, since the adapter records the answers at that
        // point.
        target->answers.*on.answer = true;
        DesktopRedirectingSink redirecting(target);
        const services::io::NoInputSinkAdapter adapter(target);
        for (const Question& asked : questions) {
            // Both loops run by reference over one array, so equal addresses mean the same
            // question; looping over copies would break this.
            const bool expected = &asked == &on;
            EXPECT_EQ((redirecting.*asked.ask)(), expected) << on.name << " on, " << asked.name;
            EXPECT_EQ((adapter.*asked.ask)(), expected) << on.name << " on, " << asked.name;
        }
    }
}

}  // namespace
