/*
 * Checks how loggers filter, form and deliver records, with CaptureSink collecting what arrives. A
 * record has to pass the global switch and then its channel's mask before the expression behind
 * KQ_LOG is evaluated, and the finished record goes to the sinks alive at that moment. The switch,
 * the channel masks and the default mask are shared between tests, and several tests leave them
 * changed. Order therefore matters within one process: the first test needs logging still off, and
 * the second needs a default mask of 0.
 */
#include <foundation/log/capture.hpp>
#include <foundation/log/diagnostic_logger.hpp>

#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

namespace foundation::log {

// Readable failures for record comparisons.
void PrintTo(const CaptureSink::Record& r, std::ostream* os) {
    *os << "{" << r.channel << ", " << r.type << ", " << r.indentation << ", \"" << r.text
        << "\", \"" << r.file << "\", " << r.line << "}";
}

namespace {

using Record = CaptureSink::Record;

// Counts calls of counted() and is not reset, so the exact totals below hold for one run of the
// test per process.
int evaluations = 0;
// Passes its argument through with a visible side effect, which shows whether KQ_LOG evaluated the
// operands of a statement it did not write.
int counted(int v) {
    ++evaluations;
    return v;
}

TEST(DiagnosticLogger, OffByDefaultAndNothingIsEvaluatedWhenDisabled) {
    EXPECT_FALSE(is_logging_enabled());
    CaptureSink capture;
    basic_diagnostic_logger logger("test::off");
    // This mask holds the bits of all twelve named types (1 to 2048), so only the global switch
    // can be what disables event_info below.
    set_channel_mask("test::off", 0x7fff);

    // Logging off: no type is enabled, the stream expression is skipped.
    EXPECT_FALSE(logger.is_enabled(event_info));
    KQ_LOG(logger, event_info) << "value " << counted(1);
    EXPECT_EQ(evaluations, 0);

    // Logging on, but the type is not in the channel's mask.
    set_logging_enabled(true);
    // The mask is now 2 while event_info is 8; they share no bit, so the statement is skipped
    // although logging is on.
    set_channel_mask("test::off", event_detail);
    KQ_LOG(logger, event_info) << "value " << counted(2);
    EXPECT_EQ(evaluations, 0);
    EXPECT_TRUE(capture.records().empty());

    // The same statement once the type is enabled.
    KQ_LOG(logger, event_detail) << "value " << counted(3);
    EXPECT_EQ(evaluations, 1);
    EXPECT_EQ(capture.records(), (std::vector<Record>{{"test::off", 2, 0, "value 3", "", 0}}));

    set_logging_enabled(false);
    KQ_LOG(logger, event_detail) << "value " << counted(4);
    EXPECT_EQ(evaluations, 1);
    EXPECT_EQ(capture.records().size(), 1u);
}

TEST(DiagnosticLogger, MasksArePerChannelWithADefault) {
    set_logging_enabled(true);
    // A mask set before any logger of the channel exists applies to it.
    set_channel_mask("test::a", event_info | event_notice);
    basic_diagnostic_logger a("test::a");
    basic_diagnostic_logger a2("test::a");
    basic_diagnostic_logger b("test::b");

    EXPECT_EQ(a.mask(), event_info | event_notice);
    EXPECT_TRUE(a.is_enabled(event_info));
    // The mask is 8 | 16 = 24 and the query is 16 | 2048; the common bit 16 is enough, although
    // fatal itself is not in the mask.
    EXPECT_TRUE(a.is_enabled(event_notice | event_fatal));  // any bit of the type
    EXPECT_FALSE(a.is_enabled(event_detail));
    // With no mask of its own, b reports the default, which must still be 0 when this test starts.
    EXPECT_EQ(b.mask(), 0);
    EXPECT_FALSE(b.is_enabled(event_info));

    // The default mask reaches channels without a mask of their own, existing
    // or made later, and not the others.
    set_default_mask(event_warning);
    EXPECT_EQ(default_mask(), event_warning);
    basic_diagnostic_logger c("test::c");
    EXPECT_TRUE(b.is_enabled(event_warning));
    EXPECT_TRUE(c.is_enabled(event_warning));
    // A channel mask replaces the default instead of adding to it: a keeps 24, which lacks the
    // warning bit 256.
    EXPECT_FALSE(a.is_enabled(event_warning));

    // Loggers of one channel share its mask.
    set_channel_mask("test::a", event_error);
    // Setting a mask overwrites the old one, so info (8) is gone once the mask is 512. The change
    // reaches a2, which was constructed before it.
    EXPECT_EQ(a2.mask(), event_error);
    EXPECT_TRUE(a2.is_enabled(event_error));
    EXPECT_FALSE(a2.is_enabled(event_info));
    EXPECT_EQ(a.channel(), "test::a");
}

TEST(DiagnosticLogger, RecordsCarryChannelTypeIndentationAndSource) {
    set_logging_enabled(true);
    set_channel_mask("services::feature::find", event_info | event_notice);
    CaptureSink capture;
    basic_diagnostic_logger logger("services::feature::find");
    basic_diagnostic_logger same("services::feature::find");

    KQ_LOG(logger, event_info) << "found feature "
                               << "memmgr";
    // Indentation belongs to the channel, not to the logger object: one step through each of the
    // two loggers gives 2.
    logger.indent();
    same.indent();
    EXPECT_EQ(logger.indentation(), 2);
    KQ_LOG(same, event_notice) << "n=" << 42 << ' ' << true << ' ' << 1.5;
    // Calling write directly is how a record gets a file and line; the KQ_LOG records around it
    // have none.
    EXPECT_TRUE(logger.write(event_notice, "located", "services/state/find", 137));
    logger.unindent();
    logger.unindent();
    // The depth goes 2, 1, 0 and stays 0. A negative depth would make later indents fall short.
    logger.unindent();  // never below 0
    EXPECT_EQ(same.indentation(), 0);
    // An empty text still makes a record; only the switch and the mask suppress one.
    KQ_LOG(logger, event_info) << "";

    EXPECT_EQ(capture.records(),
              (std::vector<Record>{
                  {"services::feature::find", 8, 0, "found feature memmgr", "", 0},
                  {"services::feature::find", 16, 2, "n=42 1 1.5", "", 0},
                  {"services::feature::find", 16, 2, "located", "services/state/find", 137},
                  {"services::feature::find", 8, 0, "", "", 0},
              }));
    capture.clear();
    EXPECT_TRUE(capture.records().empty());
}

TEST(DiagnosticLogger, ExceptionWhileFormingDropsTheRecord) {
    set_logging_enabled(true);
    set_channel_mask("test::throwing", event_info);
    CaptureSink capture;
    basic_diagnostic_logger logger("test::throwing");
    auto fail = []() -> int { throw std::runtime_error("formatting failed"); };
    // "x=" has already been streamed when fail() throws, so the partial text must be discarded,
    // not delivered during unwinding. The exception itself still reaches the caller.
    EXPECT_THROW(KQ_LOG(logger, event_info) << "x=" << fail(), std::runtime_error);
    EXPECT_TRUE(capture.records().empty());
}

TEST(DiagnosticLogger, CaptureSinkSeesOnlyItsLifetime) {
    set_logging_enabled(true);
    set_channel_mask("test::capture", event_info);
    basic_diagnostic_logger logger("test::capture");
    CaptureSink outer;
    {
        CaptureSink inner;
        KQ_LOG(logger, event_info) << "both";
        // Both sinks are registered here and each gets its own copy of the record; the inner one
        // stops receiving at the end of its block.
        EXPECT_EQ(inner.records().size(), 1u);
    }
    KQ_LOG(logger, event_info) << "outer only";
    // Stops the test on a wrong count, because the next line indexes the second record.
    ASSERT_EQ(outer.records().size(), 2u);
    EXPECT_EQ(outer.records()[1].text, "outer only");
}

TEST(DiagnosticLogger, EventTypeNames) {
    // Each value is a single bit, from 1 << 0 to 1 << 11, which is what lets types be combined
    // into masks with |.
    const std::pair<const char*, int> cases[] = {
        {"debug", 1},     {"detail", 2},       {"note", 4},        {"info", 8},
        {"notice", 16},   {"trace_entry", 32}, {"trace_exit", 64}, {"trace_value", 128},
        {"warning", 256}, {"error", 512},      {"critical", 1024}, {"fatal", 2048},
    };
    for (const auto& [name, value] : cases) {
        EXPECT_EQ(string_to_event_type(name), value) << name;
    }
    // Matching is exact: case counts, blanks are not trimmed, numbers are refused and a prefix
    // such as "trace" is not completed.
    for (const char* bad : {"", "Fatal", "fatal ", "8", "trace"}) {
        try {
            string_to_event_type(bad);
            ADD_FAILURE() << "accepted \"" << bad << "\"";
        } catch (const std::invalid_argument& e) {
            // The whole message is compared, with the names in the order of the table above, so a
            // new type has to be added in both places.
            EXPECT_EQ(std::string(e.what()),
                      std::string("Unknown logging event type \"") + bad +
                          "\"; the known types are: debug, detail, note, info, notice, "
                          "trace_entry, trace_exit, trace_value, warning, error, critical, "
                          "fatal");
        }
    }
}

TEST(DiagnosticLogger, ConcurrentWritersAndMaskChanges) {
    set_logging_enabled(true);
    // Set before the threads start, so no shared record can be filtered out and the final counts
    // can be exact.
    set_channel_mask("test::shared", event_info);
    CaptureSink capture;
    constexpr int kThreads = 8;
    constexpr int kRecords = 500;

    std::atomic<bool> stop{false};
    std::thread toggler([&] {
        // Another channel's mask and the default change under the writers.
        for (int i = 0; !stop.load(); ++i) {
            // The low two bits of i drive the two masks: i = 0 clears both, 1 sets only the
            // channel's, 2 only the default, 3 both.
            set_channel_mask("test::toggled", (i & 1) ? event_info : 0);
            set_default_mask((i & 2) ? event_info : 0);
        }
    });
    std::vector<std::thread> writers;
    for (int t = 0; t < kThreads; ++t) {
        writers.emplace_back([t] {
            basic_diagnostic_logger shared("test::shared");
            basic_diagnostic_logger own("test::thread" + std::to_string(t));
            basic_diagnostic_logger toggled("test::toggled");
            // From here on the thread's own channel no longer follows the default that the toggler
            // keeps changing. Without this its records would be dropped at random.
            set_channel_mask(own.channel(), event_detail);
            for (int i = 0; i < kRecords; ++i) {
                KQ_LOG(shared, event_info) << t << ':' << i;
                KQ_LOG(own, event_detail) << i;
                KQ_LOG(toggled, event_info) << "toggled";
            }
        });
    }
    for (auto& w : writers) {
        w.join();
    }
    // The toggler loops until this flag is set, so it must be set before the join, and after the
    // writers have finished so that masks change during all their work.
    stop = true;
    toggler.join();

    // Every record arrives whole, each thread's in its order.
    std::vector<int> next_shared(kThreads, 0), next_own(kThreads, 0);
    for (const auto& r : capture.records()) {
        if (r.channel == "test::shared") {
            ASSERT_EQ(r.type, event_info);
            const auto colon = r.text.find(':');
            ASSERT_NE(colon, std::string::npos) << r.text;
            const int t = std::stoi(r.text.substr(0, colon));
            // Text such as "3:17" must carry the number of records already seen from thread 3, so
            // a lost, repeated or reordered record shows up here.
            EXPECT_EQ(r.text.substr(colon + 1), std::to_string(next_shared[t]++));
        } else if (r.channel.rfind("test::thread", 0) == 0) {
            // The prefix "test::thread" is 12 characters long, so what follows is the thread
            // number.
            const int t = std::stoi(r.channel.substr(12));
            ASSERT_EQ(r.type, event_detail);
            EXPECT_EQ(r.text, std::to_string(next_own[t]++));
        } else {
            // How many of these arrive depends on timing, so only their content is checked.
            EXPECT_EQ(r.channel, "test::toggled");
            EXPECT_EQ(r.text, "toggled");
        }
    }
    for (int t = 0; t < kThreads; ++t) {
        // Catches records missing from the end of a sequence, which the in-order checks cannot
        // notice.
        EXPECT_EQ(next_shared[t], kRecords);
        EXPECT_EQ(next_own[t], kRecords);
    }
}

}  // namespace
}  // namespace foundation::log
