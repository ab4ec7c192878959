/*
 * Checks the records that scoped traces write: an entry on construction, then on destruction an
 * optional value and an exit, with the channel's indentation raised in between. The fixture
 * enables the needed types on one channel and captures its output, and each test compares the full
 * list of records after the traces have left their scopes. Inner blocks are therefore essential,
 * since they decide when a trace ends. Expected types appear as numbers: 8 info, 32 entry, 64 exit
 * and 128 value.
 */
#include <foundation/log/capture.hpp>
#include <foundation/log/trace.hpp>

#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace foundation::log {

// Defined in diagnostic_logger_test.cpp, so both files have to be linked into the same test
// program.
void PrintTo(const CaptureSink::Record& r, std::ostream* os);

namespace {

using Record = CaptureSink::Record;

constexpr int kTraceMask = event_trace_entry | event_trace_exit | event_trace_value | event_info;

// The members are constructed before SetUp runs, which works because a channel's mask also reaches
// loggers that already exist. SetUp restores the switch and the mask for each test, since several
// tests change them.
class Trace : public ::testing::Test {
  protected:
    void SetUp() override {
        set_logging_enabled(true);
        set_channel_mask("ovr::ShutdownRegistry", kTraceMask);
    }
    basic_diagnostic_logger logger{"ovr::ShutdownRegistry"};
    CaptureSink capture;
};

// Builds an expected record on the fixture's channel without a source location.
Record rec(int type, int indentation, std::string text) {
    return {"ovr::ShutdownRegistry", type, indentation, std::move(text), "", 0};
}

TEST_F(Trace, TwoTracesNest) {
    {
        ScopedFunctionTrace outer(logger, "void outer()");
        EXPECT_TRUE(outer.is_active());
        {
            ScopedFunctionTrace inner(logger, "int inner(int)");
            // Two traces are open, so the body is at depth 2. Each exit is written at the depth of
            // its own entry, which lines the pair up.
            KQ_LOG(logger, event_info) << "body";
        }
        KQ_LOG(logger, event_info) << "between";
    }
    EXPECT_EQ(capture.records(), (std::vector<Record>{
                                     rec(32, 0, "void outer()"),
                                     rec(32, 1, "int inner(int)"),
                                     rec(8, 2, "body"),
                                     rec(64, 1, "int inner(int)"),
                                     rec(8, 1, "between"),
                                     rec(64, 0, "void outer()"),
                                 }));
    EXPECT_EQ(logger.indentation(), 0);
}

TEST_F(Trace, LeftByAnExceptionSaysSo) {
    try {
        // The trace is destroyed by unwinding before the handler runs, so its exit record gets the
        // " [throw]" suffix.
        ScopedFunctionTrace trace(logger, "void f()");
        throw std::runtime_error("boom");
    } catch (const std::runtime_error&) {
    }
    // A trace begun while an exception is already in flight and left normally
    // is not marked.
    struct TracesOnUnwind {
        const basic_diagnostic_logger& logger;
        // Runs while "boom" is unwinding the stack. Testing only whether some exception is in
        // flight would mark this trace wrongly; the one already present at its start must not
        // count.
        ~TracesOnUnwind() { ScopedFunctionTrace trace(logger, "void cleanup()"); }
    };
    try {
        TracesOnUnwind guard{logger};
        throw std::runtime_error("boom");
    } catch (const std::runtime_error&) {
    }
    EXPECT_EQ(capture.records(), (std::vector<Record>{
                                     rec(32, 0, "void f()"),
                                     rec(64, 0, "void f() [throw]"),
                                     rec(32, 0, "void cleanup()"),
                                     rec(64, 0, "void cleanup()"),
                                 }));
}

TEST_F(Trace, InactiveWhenEntriesAreOffAtConstruction) {
    set_channel_mask("ovr::ShutdownRegistry", event_trace_exit | event_info);
    {
        // Whether a trace is active is settled once, in the constructor. Exits are enabled here,
        // but without an entry the trace neither indents nor writes.
        ScopedFunctionTrace trace(logger, "void f()");
        EXPECT_FALSE(trace.is_active());
        EXPECT_EQ(logger.indentation(), 0);
        // Turning entries on now does not make this trace write its exit.
        set_channel_mask("ovr::ShutdownRegistry", kTraceMask);
        // Depth 0 shows that the inactive trace did not indent, and the missing exit record below
        // shows that it stayed inactive.
        KQ_LOG(logger, event_info) << "body";
    }
    EXPECT_EQ(capture.records(), (std::vector<Record>{rec(8, 0, "body")}));

    // Logging off altogether: nothing either.
    capture.clear();
    set_logging_enabled(false);
    {
        ScopedFunctionTrace trace(logger, "void f()");
        EXPECT_FALSE(trace.is_active());
    }
    EXPECT_TRUE(capture.records().empty());
}

TEST_F(Trace, ActiveTraceEndsEvenIfLoggingStops) {
    {
        ScopedFunctionTrace trace(logger, "void f()");
        EXPECT_EQ(logger.indentation(), 1);
        // The exit record is suppressed from here on, but the step back from depth 1 to 0 must
        // still happen, or later records on the channel would stay indented.
        set_logging_enabled(false);
    }
    EXPECT_EQ(logger.indentation(), 0);
    EXPECT_EQ(capture.records(), (std::vector<Record>{rec(32, 0, "void f()")}));
}

TEST_F(Trace, TracedBoolReadsOneOrZero) {
    bool result = true;
    { ScopedReturnValueTrace trace(logger, "bool isOkToExit()", "(okToExit)", result); }
    {
        // The trace refers to the variable instead of copying it, so the variable must outlive the
        // trace. That is why result is declared outside the block.
        ScopedReturnValueTrace trace(logger, "bool exitState(bool)", "(exitState)", result);
        result = false;  // the value at the end is traced
    }
    EXPECT_EQ(capture.records(), (std::vector<Record>{
                                     rec(32, 0, "bool isOkToExit()"),
                                     rec(128, 1, "(okToExit)=1"),
                                     rec(64, 0, "bool isOkToExit()"),
                                     rec(32, 0, "bool exitState(bool)"),
                                     rec(128, 1, "(exitState)=0"),
                                     rec(64, 0, "bool exitState(bool)"),
                                 }));
}

// Stands for a type whose formatting fails, so that the error arises while a trace is ending.
struct Unprintable {};
std::ostream& operator<<(std::ostream&, const Unprintable&) {
    throw std::runtime_error("cannot print");
}

// Traces one value and returns the text of its value record, the middle one of entry, value and
// exit. With another number of records it returns that count, such as "<2>", so a failed
// comparison shows what happened.
template <class T>
std::string traced_text(const basic_diagnostic_logger& logger, CaptureSink& capture,
                        const T& value) {
    // Drops the records of earlier calls, which would upset the count of three.
    capture.clear();
    { ScopedReturnValueTrace trace(logger, "f", "retval", value); }
    const auto records = capture.records();
    return records.size() == 3 ? records[1].text : "<" + std::to_string(records.size()) + ">";
}

TEST_F(Trace, TracedValueForms) {
    EXPECT_EQ(traced_text(logger, capture, 80), "retval=80");
    EXPECT_EQ(traced_text(logger, capture, -1.25), "retval=-1.25");
    EXPECT_EQ(traced_text(logger, capture, std::string("abc def")), "retval=abc def");
    // UTF-16 text is converted to the encoding of ordinary string literals, which is UTF-8 by
    // default with GCC and Clang.
    EXPECT_EQ(traced_text(logger, capture, std::u16string(u"caf\u00e9")), "retval=caf\u00e9");
    EXPECT_EQ(traced_text(logger, capture, std::vector<int>{80, 25}), "retval=[80,25]");
    // The elements of vector<bool> are proxy objects, not bool references, and must still print as
    // 1 and 0.
    EXPECT_EQ(traced_text(logger, capture, std::vector<bool>{true, false}), "retval=[1,0]");
    EXPECT_EQ(traced_text(logger, capture, std::vector<int>{}), "retval=[]");

    // A value that cannot be formed is left out; the trace still ends.
    capture.clear();
    const Unprintable unprintable;
    // The value is formatted in the trace's destructor, where an escaping exception would normally
    // terminate the program. It has to be swallowed there, at the cost of the value record only.
    EXPECT_NO_THROW({ ScopedReturnValueTrace trace(logger, "f", "retval", unprintable); });
    EXPECT_EQ(capture.records(), (std::vector<Record>{rec(32, 0, "f"), rec(64, 0, "f")}));
}

TEST_F(Trace, ValueNeedsItsOwnType) {
    // The mask is 32 | 64 = 96, without the value bit 128, so the value record is left out while
    // the entry and exit remain.
    set_channel_mask("ovr::ShutdownRegistry", event_trace_entry | event_trace_exit);
    bool result = true;
    { ScopedReturnValueTrace trace(logger, "bool isOkToExit()", "(okToExit)", result); }
    EXPECT_EQ(capture.records(), (std::vector<Record>{
                                     rec(32, 0, "bool isOkToExit()"),
                                     rec(64, 0, "bool isOkToExit()"),
                                 }));
}

TEST_F(Trace, LocatedTraceAndMacros) {
    bool supported = false;
    {
        // The file and line given here go on all three records, including those written when the
        // trace ends.
        ScopedReturnValueTrace trace(logger, "IsHotlinksSupported", "services/io/iofun", 186,
                                     "(supportsHotlinks)", supported);
    }
    const auto at = [](int type, int indentation, std::string text) {
        return Record{"ovr::ShutdownRegistry", type, indentation, std::move(text),
                      "services/io/iofun",     186};
    };
    EXPECT_EQ(capture.records(), (std::vector<Record>{
                                     at(32, 0, "IsHotlinksSupported"),
                                     at(128, 1, "(supportsHotlinks)=0"),
                                     at(64, 0, "IsHotlinksSupported"),
                                 }));

    capture.clear();
    int line = 0;
    {
        // No line may be inserted between here and the two macros: the first is expected on the
        // very next line, and the second on the one after it.
        line = __LINE__ + 1;
        KQ_RETURN_VALUE_TRACE(logger, "(is_done)", supported);
        KQ_FUNCTION_TRACE(logger);  // a second trace in the same scope
    }
    // Must be taken in the test body itself, because the macros record the signature of the
    // function that encloses them.
    const std::string signature = __PRETTY_FUNCTION__;
    const auto records = capture.records();
    // Two entries come first. The traces then end in reverse order: the second writes its exit
    // (index 2), then the first writes its value (3) and its exit (4).
    ASSERT_EQ(records.size(), 5u);
    EXPECT_EQ(records[0].text, signature);
    EXPECT_EQ(records[0].file, __FILE__);
    EXPECT_EQ(records[0].line, line);
    EXPECT_EQ(records[1].indentation, 1);
    EXPECT_EQ(records[1].line, line + 1);
    EXPECT_EQ(records[3].text, "(is_done)=0");
    EXPECT_EQ(records[4].text, signature);
    EXPECT_EQ(records[4].type, event_trace_exit);
}

}  // namespace
}  // namespace foundation::log
