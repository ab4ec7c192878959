// The diagnostics switches and the memory-manager switch, called through
// their registered handlers as the feature command calls them.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <ios>
#include <limits>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include <stringarray/StringArray.hpp>
#include <fl/i18n/convert.hpp>
#include <foundation/core/except/Exception.hpp>
#include <foundation/core/memory/memmgr.hpp>
#include <foundation/log/admin.hpp>
#include <foundation/log/capture.hpp>
#include <foundation/log/diagnostic_logger.hpp>
#include <ox/matrix.hpp>
#include <services/feature_control.hpp>

#include "support/errors.hpp"
#include "support/vm.hpp"

namespace {

namespace log = foundation::log;
using ::testing::ElementsAre;
using testsupport::ActiveVm;
using testsupport::errorIdOf;

// Arguments and output slots of one handler call; owns every array.
class Call {
  public:
    // Takes ownership of the array and appends it, so the order of the chained calls is the order
    // in which the handler sees its arguments.
    Call& arg(matrix::array_ptr a) {
        fArgs.push_back(std::move(a));
        return *this;
    }
    Call& text(const char* utf8) { return arg(matrix::create(std::string_view(utf8))); }
    Call& number(double v) { return arg(matrix::create(v)); }

    // Runs the handler of the switch with nlhs outputs; null slots when
    // withSlots is false.
    void run(const char* name, int nlhs, bool withSlots = true) {
        // The lookup by name on each run means that a test always goes through the registered
        // record, never straight to a handler function. A failed ASSERT here leaves only this
        // method; the test goes on with empty slots.
        svFeature* record = svFindFeatureEntry(name);
        ASSERT_NE(record, nullptr) << name;
        ASSERT_NE(record->builtin, nullptr) << name;
        // These are borrowed pointers; fArgs still owns the arrays and keeps them alive until the
        // Call itself is destroyed, so a handler must not free them.
        std::vector<oxArray*> prhs;
        for (auto& a : fArgs) {
            prhs.push_back(a.get());
        }
        // The slot array has four entries whatever nlhs says, so a handler may fill slot 0 even
        // when nlhs is 0. Without arguments it gets a null argument array and must go by the count
        // before reading it.
        record->builtin(nlhs, withSlots ? fOut : nullptr, static_cast<int>(prhs.size()),
                        prhs.empty() ? nullptr : prhs.data());
    }

    // The array still belongs to this Call, so the pointer must not outlive it. Null means that
    // the handler wrote nothing to the slot.
    oxArray* out(int i = 0) const { return fOut[i]; }

    // Whatever a handler puts into a slot passes to the Call and is released here, also when an
    // expectation failed or the handler threw.
    ~Call() {
        for (oxArray* a : fOut) {
            oxDestroyArray(a);
        }
    }

  private:
    std::vector<matrix::array_ptr> fArgs;
    // All slots start as null, which lets a test tell "no output written" from an output that is
    // empty.
    oxArray* fOut[4] = {nullptr, nullptr, nullptr, nullptr};
};

std::string textOf(const oxArray* a) {
    return fl::i18n::to_string(matrix::get_ustring(a));
}

// Cells are read by linear index, so the result keeps the handler's order and the callers can
// compare sequence as well as content.
std::vector<std::string> cellTexts(const oxArray* a) {
    EXPECT_TRUE(oxIsCell(a));
    std::vector<std::string> texts;
    for (std::size_t i = 0; i < oxGetNumberOfElements(a); ++i) {
        texts.push_back(textOf(oxGetCell(a, i)));
    }
    return texts;
}

// Deletes whatever an earlier run left under the name, directories with their contents included,
// and does not create anything. A test can therefore take the existence of the path as proof that
// a handler wrote it.
std::filesystem::path tempPath(const std::string& name) {
    const char* dir = std::getenv("KQ_TEST_DIR");
    auto path = std::filesystem::path(dir ? dir : "/tmp") / name;
    std::filesystem::remove_all(path);
    return path;
}

// A file that cannot be opened yields no lines, so a missing dump shows up as a wrong line count.
// getline removes only the line feed; a raw carriage return would stay in the text.
std::vector<std::string> fileLines(const std::filesystem::path& path) {
    std::ifstream in(path);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) {
        lines.push_back(line);
    }
    return lines;
}

// A formatted line carries 27 characters of time ahead of the event type, and these differ from
// run to run. A line too short to have them comes back whole, so that a failed comparison shows
// all of it.
std::string afterTime(const std::string& line) {
    return line.size() > 27 ? line.substr(27) : line;
}

// Tests change the settings through a handler and check them through the admin object, or the
// other way round. Several expect starting values (an empty destination, an empty spec, a ring
// size of 1024), so they depend on logging state that no earlier test has left changed.
class DiagnosticSwitches : public ::testing::Test {
  protected:
    ActiveVm vm;
    boost::shared_ptr<log::local::admin> admin = log::local::admin::get();
};

TEST_F(DiagnosticSwitches, AreRegisteredAtLoadWithHandlersAndValueZero) {
    // Nothing in the test registers these names: the records must exist already. Only builtin may
    // be set; a switch that also had a callback or a builtin2 would fail here.
    for (const char* name :
         {"diagnosticChannels", "diagnosticDest", "diagnosticRingDisable", "diagnosticRingEnable",
          "diagnosticFlush", "diagnosticFormattedRingDump", "diagnosticLog",
          "diagnosticSerializedRingDump", "diagnosticSpec", "memmgr"}) {
        const svFeature* record = svFindFeatureEntry(name);
        // Has to be an ASSERT, since the next lines read through the pointer.
        ASSERT_NE(record, nullptr) << name;
        EXPECT_STREQ(record->name, name);
        EXPECT_EQ(record->value, 0) << name;
        EXPECT_EQ(record->callback, nullptr) << name;
        EXPECT_NE(record->builtin, nullptr) << name;
        EXPECT_EQ(record->builtin2, nullptr) << name;
    }
}

// A call can break two limits at once, and the table fixes which one is reported: too many outputs
// comes before too many arguments. With 2 outputs and 5 arguments diagnosticChannels breaks both
// and must answer maxlhs.
TEST_F(DiagnosticSwitches, ArgumentCountsAreCheckedFirstInOrder) {
    struct Case {
        const char* name;
        int nlhs;
        int nrhs;
        const char* id;
    };
    // The rows bracket each switch's limits. For diagnosticLog, 4 arguments are too many and 2 too
    // few, so exactly 3 are accepted, with no output. memmgr takes no arguments, so only a
    // negative count such as -1 can fall below its minimum.
    const Case cases[] = {
        {"diagnosticChannels", 2, 5, "ORVANE:maxlhs"},
        {"diagnosticChannels", 1, 2, "ORVANE:maxrhs"},
        {"diagnosticDest", 2, 0, "ORVANE:maxlhs"},
        {"diagnosticDest", 0, 2, "ORVANE:maxrhs"},
        {"diagnosticSpec", 2, 2, "ORVANE:maxlhs"},
        {"diagnosticSpec", 1, 2, "ORVANE:maxrhs"},
        {"diagnosticRingEnable", 2, 0, "ORVANE:maxlhs"},
        {"diagnosticRingEnable", 0, 2, "ORVANE:maxrhs"},
        {"diagnosticFormattedRingDump", 1, 2, "ORVANE:maxlhs"},
        {"diagnosticFormattedRingDump", 0, 2, "ORVANE:maxrhs"},
        {"diagnosticFormattedRingDump", 0, 0, "ORVANE:minrhs"},
        {"diagnosticSerializedRingDump", 0, 2, "ORVANE:maxrhs"},
        {"diagnosticSerializedRingDump", 0, 0, "ORVANE:minrhs"},
        {"diagnosticLog", 1, 3, "ORVANE:maxlhs"},
        {"diagnosticLog", 0, 4, "ORVANE:maxrhs"},
        {"diagnosticLog", 0, 2, "ORVANE:minrhs"},
        {"memmgr", 2, 1, "ORVANE:maxlhs"},
        {"memmgr", 1, 1, "ORVANE:maxrhs"},
        {"memmgr", 0, -1, "ORVANE:minrhs"},
    };
    for (const Case& c : cases) {
        // Arguments the handler must not even look at: numbers where text belongs.
        std::vector<matrix::array_ptr> owned;
        std::vector<oxArray*> in;
        // For a count of -1 the loop does not run and the argument array stays empty, so the
        // handler has to refuse the count before it reads an element.
        for (int i = 0; i < c.nrhs; ++i) {
            owned.push_back(matrix::create(1.0));
            in.push_back(owned.back().get());
        }
        // Calls the handler directly because Call derives the argument count from the arguments it
        // holds and could never pass -1.
        const std::string id = errorIdOf([&] {
            svFeature* record = svFindFeatureEntry(c.name);
            oxArray* out[4] = {};
            record->builtin(c.nlhs, out, c.nrhs, in.data());
        });
        EXPECT_EQ(id, c.id) << c.name << " nlhs " << c.nlhs << " nrhs " << c.nrhs;
    }
}

TEST_F(DiagnosticSwitches, DestReturnsThePreviousDestination) {
    const auto first = tempPath("diag_dest_first.log");
    const auto second = tempPath("diag_dest_second.log");
    {
        Call call;
        call.text(first.string().c_str()).run("diagnosticDest", 1);
        // Nothing was set before, so the previous destination is empty text. It still has one row,
        // which makes it 1-by-0 and not 0-by-0.
        EXPECT_EQ(textOf(call.out()), "");
        EXPECT_EQ(oxGetM(call.out()), 1u);
    }
    {
        // A string scalar serves as well; no output slots when none is asked for.
        Call call;
        // With a null slot array the handler must set the destination without trying to return the
        // old one.
        call.arg(Dunmarrow::String::createStringArray(fl::i18n::to_ustring(second.string())))
            .run("diagnosticDest", 0, false);
    }
    Call call;
    // A call without an argument only reports: the answer is the second path, and the admin object
    // must still hold that path afterwards.
    call.run("diagnosticDest", 1);
    EXPECT_EQ(textOf(call.out()), second.string());
    EXPECT_EQ(admin->get_destination(), second.string());
}

TEST_F(DiagnosticSwitches, SpecReturnsThePreviousSpecAndSetsTheNewOne) {
    Call set;
    // The old spec is returned by the same call that installs the new one, so it has to be read
    // before the change.
    set.text("diag::spec::*=warning").run("diagnosticSpec", 1);
    EXPECT_EQ(textOf(set.out()), "");
    EXPECT_TRUE(log::is_logging_enabled());
    // The logger is created after the spec was set, and its name matches the wildcard, so it must
    // start with the warning bit and no other.
    EXPECT_EQ(log::basic_diagnostic_logger("diag::spec::x").mask(), log::event_warning);

    Call get;
    get.run("diagnosticSpec", 1);
    EXPECT_EQ(textOf(get.out()), "diag::spec::*=warning");

    // A text argument of another kind is refused before anything changes.
    Call bad;
    EXPECT_EQ(errorIdOf([&] { bad.number(3).run("diagnosticSpec", 0); }),
              "ORVANE:string:MustBeStringScalarOrCharacterVector");
    Call missing;
    // A missing string has the right class and size, 1-by-1, but no text. It gets an error of its
    // own, different from the one for a number.
    missing.arg(Dunmarrow::String::createStringArray({1, 1}, {std::nullopt}));
    EXPECT_EQ(errorIdOf([&] { missing.run("diagnosticSpec", 0); }),
              "ORVANE:string:MissingNotSupported");
    // Neither refused call may have cleared or replaced the spec, so the arguments must be
    // validated before the admin object is touched.
    EXPECT_EQ(admin->get_spec(), "diag::spec::*=warning");
}

TEST_F(DiagnosticSwitches, ChannelsAnswerOnlyWhenAnOutputIsAsked) {
    // Creating the loggers is enough to make both channels known; no spec has to name them first.
    log::basic_diagnostic_logger a("diag::chan::a");
    log::basic_diagnostic_logger b("diag::chan::b");
    {
        // No output: the argument is not even read.
        Call call;
        call.number(7).run("diagnosticChannels", 0, false);
        EXPECT_EQ(call.out(), nullptr);
    }
    {
        Call call;
        call.text("diag::chan::*").run("diagnosticChannels", 1);
        EXPECT_THAT(cellTexts(call.out()), ElementsAre("diag::chan::a", "diag::chan::b"));
        // The names come back as a column: two matches give a 2-by-1 cell.
        EXPECT_EQ(oxGetN(call.out()), 1u);
    }
    Call all;
    // Without a pattern the list is not filtered and must agree with the admin object in order
    // too.
    all.run("diagnosticChannels", 1);
    EXPECT_EQ(cellTexts(all.out()), admin->get_channels());
}

TEST_F(DiagnosticSwitches, RingEnableReturnsTheOldSizeAndSetsNumericSizes) {
    // The ring records only events that pass the channel's mask, so the info type has to be on
    // before the write below.
    admin->set_spec("diag::ring=info");
    log::basic_diagnostic_logger logger("diag::ring");
    {
        // A text argument is ignored: the ring is enabled at its size.
        Call call;
        call.text("12").run("diagnosticRingEnable", 1);
        // The output is the size before the call. That the size is still 1024 afterwards shows
        // that the text "12" was not converted to a number.
        EXPECT_EQ(oxGetScalar(call.out()), 1024.0);
        EXPECT_EQ(admin->get_ring_size(), 1024u);
    }
    // This record can reach the ring only if the call above enabled it. The dump is searched, not
    // compared, because its line begins with the time.
    logger.write(log::event_info, "recorded");
    std::ostringstream dump;
    admin->write_formatted_ring(dump);
    EXPECT_NE(dump.str().find("info diag::ring: recorded\n"), std::string::npos);

    struct Case {
        matrix::array_ptr (*make)();
        std::uint64_t size;
    };
    // Fractions are cut towards zero: 5.9 gives 5, and -0.5 gives 0 and is therefore in range.
    // 1e19 is above the largest signed 64-bit value, about 9.22e18, so the conversion has to be
    // unsigned. The uint64 array checks that other numeric classes than double are read. Size 0
    // comes last because the check after the loop needs it.
    const Case cases[] = {
        {[] { return matrix::create(5.9); }, 5},
        {[] { return matrix::create(-0.5); }, 0},
        {[] { return matrix::create(1e19); }, 10000000000000000000ull},
        {[] {
             auto a = matrix::from_orvane(oxCreateNumericMatrix(1, 1, oxUINT64_CLASS, oxREAL));
             *static_cast<std::uint64_t*>(oxGetData(a.get())) = 3;
             return a;
         },
         3},
        {[] { return matrix::create(0.0); }, 0},
    };
    for (const Case& c : cases) {
        Call call;
        call.arg(c.make()).run("diagnosticRingEnable", 0, false);
        EXPECT_EQ(admin->get_ring_size(), c.size);
    }
    // Size 0 keeps nothing, and the ring stays enabled.
    std::ostringstream empty;
    // The record written at the start, when the size was 1024, must be gone as well: shrinking the
    // ring drops what no longer fits.
    admin->write_formatted_ring(empty);
    EXPECT_EQ(empty.str(), "");
}

TEST_F(DiagnosticSwitches, RingEnableRefusesSizesOutsideTheRange) {
    // 8 is neither the starting size nor a value that a bad argument could turn into, so any
    // change made before the refusal would show.
    admin->set_ring_size(8);
    // NaN fails every ordered comparison, so a check made only of "too small" and "too large"
    // would let it through. 18446744073709551616 is 2^64, one above the largest size and exactly
    // representable as a double; the next smaller double is 2048 below it and would be accepted.
    for (double bad :
         {std::nan(""), -1.0, 18446744073709551616.0, std::numeric_limits<double>::infinity()}) {
        Call call;
        call.number(bad);
        try {
            call.run("diagnosticRingEnable", 0);
            ADD_FAILURE() << bad;
        } catch (const foundation::core::except::IMsgIDException& e) {
            EXPECT_EQ(e.get_error_id(), "ORVANE:feature:invalidRingSize");
            // Only the start of the message is compared, because its end shows the refused value,
            // which differs for each case.
            EXPECT_THAT(fl::i18n::to_string(e.GetUnicodeMessageTxt()),
                        ::testing::StartsWith(
                            "The ring size must be a number from 0 to 18446744073709551615, not "));
        }
        EXPECT_EQ(admin->get_ring_size(), 8u);
    }
    // Fixes the whole message for one value: -1 appears without decimals. The loop above already
    // checks that this value is refused.
    Call minusOne;
    try {
        minusOne.number(-1).run("diagnosticRingEnable", 0);
    } catch (const foundation::core::except::IMsgIDException& e) {
        EXPECT_EQ(fl::i18n::to_string(e.GetUnicodeMessageTxt()),
                  "The ring size must be a number from 0 to 18446744073709551615, not -1.");
    }
}

TEST_F(DiagnosticSwitches, FlushAndRingDisableTakeAnyArgumentsAndReturnNothing) {
    // The ring must be on beforehand, or the missing record at the end would prove nothing about
    // diagnosticRingDisable.
    admin->enable_ring();
    for (const char* name : {"diagnosticFlush", "diagnosticRingDisable"}) {
        Call call;
        // Three arguments of mixed kinds and three outputs would break the limits of the other
        // switches; these two neither count nor read them, and leave the slots alone.
        call.number(1).text("x").number(3);
        EXPECT_NO_THROW(call.run(name, 3));
        EXPECT_EQ(call.out(), nullptr);
        Call none;
        EXPECT_NO_THROW(none.run(name, 0, false));
    }
    // The mask lets info events pass, so the record can be missing from the dump only because the
    // ring is off.
    admin->set_spec("diag::off=info");
    log::basic_diagnostic_logger("diag::off").write(log::event_info, "not recorded");
    std::ostringstream dump;
    admin->write_formatted_ring(dump);
    EXPECT_EQ(dump.str().find("not recorded"), std::string::npos);
}

TEST_F(DiagnosticSwitches, FormattedDumpWritesOneLinePerRecordEvenWithLineEnds) {
    admin->set_spec("diag::dump=info|warning");
    admin->enable_ring();
    log::basic_diagnostic_logger logger("diag::dump");
    Call logged;
    // Written raw, this text would spread over three lines, the second looking like a record of
    // its own. The dump must put the two characters \n and \r in place of the line ends.
    logged.text("diag::dump").text("warning").text("line one\nfake 1970-01-01 record\r\nend");
    logged.run("diagnosticLog", 0, false);
    logger.write(log::event_info, "second");

    const auto path = tempPath("diag_formatted.txt");
    {
        // The inner block closes the stream, so the old line is really in the file before the dump
        // opens it. If the dump appended, the count below would be three.
        std::ofstream stale(path);
        stale << "old contents that must go\n";
    }
    Call dump;
    dump.text(path.string().c_str()).run("diagnosticFormattedRingDump", 0, false);
    const auto lines = fileLines(path);
    // One record came through the handler and one straight from the logger; both are in the same
    // ring, oldest first. With raw line ends there would be four lines.
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(afterTime(lines[0]),
              "warning diag::dump: line one\\nfake 1970-01-01 record\\r\\nend");
    EXPECT_EQ(afterTime(lines[1]), "info diag::dump: second");
}

TEST_F(DiagnosticSwitches, DumpsFailBeforeTouchingAFileOnBadCountsOrPaths) {
    const auto path = tempPath("diag_untouched.txt");
    Call twoArgs;
    twoArgs.text(path.string().c_str()).text("more");
    // tempPath removed the file, so finding it afterwards would mean that the handler opened its
    // output before it checked the count.
    EXPECT_EQ(errorIdOf([&] { twoArgs.run("diagnosticFormattedRingDump", 0); }), "ORVANE:maxrhs");
    EXPECT_FALSE(std::filesystem::exists(path));

    const auto dir = tempPath("diag_dump_dir");
    std::filesystem::create_directories(dir);
    for (const char* name : {"diagnosticFormattedRingDump", "diagnosticSerializedRingDump"}) {
        // One path is a directory and the other lies below a directory that does not exist. Both
        // dumps must report the failed open as an exception and not create the missing parents.
        for (const std::string& bad : {dir.string(), (dir / "no" / "such.txt").string()}) {
            Call call;
            call.text(bad.c_str());
            EXPECT_THROW(call.run(name, 0), std::ios_base::failure) << name << " " << bad;
        }
    }
}

TEST_F(DiagnosticSwitches, SerializedDumpReadsBack) {
    admin->set_spec("diag::ser=all");
    admin->enable_ring();
    log::basic_diagnostic_logger logger("diag::ser");
    // The line end tests the round trip: it must come back as a real line feed, unlike in the
    // formatted dump, where it stays two visible characters.
    logger.write(log::event_error, "two\nlines");
    const auto path = tempPath("diag_serialized.txt");
    Call dump;
    dump.text(path.string().c_str()).run("diagnosticSerializedRingDump", 0);
    // The file is read as soon as the handler returns, so the handler must have flushed and closed
    // it by then.
    std::ifstream in(path);
    const auto records = log::read_serialized_ring(in);
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].channel, "diag::ser");
    EXPECT_EQ(records[0].type, log::event_error);
    EXPECT_EQ(records[0].text, "two\nlines");
}

TEST_F(DiagnosticSwitches, LogWritesOneRecordWhenTheChannelHasTheType) {
    log::CaptureSink capture;
    admin->set_spec("diag::user=warning|error");
    Call warn;
    warn.text("diag::user").text("warning").text("careful").run("diagnosticLog", 0, false);
    Call info;  // not in the channel's mask
    info.text("diag::user").text("info").text("ignored").run("diagnosticLog", 0, false);
    // Comes after the first two calls because it silences everything. The last call uses error,
    // which is in the mask, so only this setting can drop it.
    log::set_logging_enabled(false);
    Call off;  // logging switched off
    off.text("diag::user").text("error").text("dropped").run("diagnosticLog", 0, false);

    const auto records = capture.records();
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].channel, "diag::user");
    EXPECT_EQ(records[0].type, log::event_warning);
    EXPECT_EQ(records[0].text, "careful");
    // A record logged by the command names no source file.
    EXPECT_EQ(records[0].file, "");
}

TEST_F(DiagnosticSwitches, LogRefusesTraceTypesAndUnknownTypes) {
    log::CaptureSink capture;
    // With every type enabled the mask cannot be what stops these events; the handler itself must
    // refuse them.
    admin->set_spec("diag::user=all");
    for (const char* type : {"trace_entry", "trace_exit", "trace_value"}) {
        Call call;
        call.text("diag::user").text(type).text("m");
        try {
            call.run("diagnosticLog", 0);
            ADD_FAILURE() << type;
        } catch (const std::invalid_argument& e) {
            EXPECT_EQ(std::string(e.what()),
                      std::string("The 'diagnosticLog' feature command cannot be used to log "
                                  "events of type: ") +
                          type);
        }
    }
    Call unknown;
    unknown.text("diag::user").text("loud").text("m");
    // An unknown type name ends in the same exception class as a trace type, while an argument
    // that is not text gets the string error with its own identifier.
    EXPECT_THROW(unknown.run("diagnosticLog", 0), std::invalid_argument);
    Call notText;
    notText.text("diag::user").number(8).text("m");
    EXPECT_EQ(errorIdOf([&] { notText.run("diagnosticLog", 0); }),
              "ORVANE:string:MustBeStringScalarOrCharacterVector");
    // Every call in this test was refused, so no record may have slipped out before its exception.
    EXPECT_TRUE(capture.records().empty());
}

using DiagnosticSwitchesDeathTest = DiagnosticSwitches;

TEST_F(DiagnosticSwitchesDeathTest, FatalLogWritesTheRecordAndEndsTheProcess) {
    // googletest runs suites whose names end in DeathTest first. The statement runs in a child
    // process, so its settings do not reach later tests, and the destination must be stderr
    // because that is the output being matched. The text is expected twice: as a log record, whose
    // inner line end is escaped to a backslash and an n, and then in the fatal report with real
    // line ends. Line number and leading path are left open.
    EXPECT_DEATH(
        {
            admin->set_spec("diag::fatal=fatal");
            admin->set_destination("stderr");
            Call call;
            call.text("diag::fatal").text("fatal").text("it broke").run("diagnosticLog", 0);
        },
        "fatal diag::fatal: it broke\\\\n\\( Event generated in void "
        "\\{anonymous\\}::diagnosticLogFcn\\(int, oxArray\\*\\*, int, oxArray\\*\\*\\) at line "
        "[0-9]+ from [^ ]*services/state/logging_features.cpp \\)\n"
        "Fatal error: it broke\n"
        "    in void \\{anonymous\\}::diagnosticLogFcn\\(int, oxArray\\*\\*, int, "
        "oxArray\\*\\*\\)\n"
        "    at [^ ]*services/state/logging_features.cpp:[0-9]+\n");
}

TEST_F(DiagnosticSwitchesDeathTest, FatalLogWithoutLoggingSaysNoExpressionInformation) {
    // With logging off the process must still end, but the message is not carried into the report:
    // a fixed sentence stands where "it broke" would be.
    EXPECT_DEATH(
        {
            log::set_logging_enabled(false);
            Call call;
            call.text("diag::fatal").text("fatal").text("it broke").run("diagnosticLog", 0);
        },
        "Fatal error: Expression information is not available.\n"
        "    in void \\{anonymous\\}::diagnosticLogFcn");
}

// ---- memmgr ----------------------------------------------------------------------

TEST(MemmgrSwitch, ReportsTheFeaturesThenTheAlignment) {
    ActiveVm vm;
    namespace mem = foundation::core::mem;
    Call call;
    call.run("memmgr", 1);
    const oxArray* s = call.out();
    ASSERT_TRUE(oxIsStruct(s));
    EXPECT_EQ(oxGetNumberOfElements(s), 1u);

    // The expected fields are taken from the memory manager itself, so the test holds whichever
    // features it offers.
    const auto kinds = mem::manager::get_feature_types();
    // One field more than there are features: with three features, fields 0 to 2 are theirs and
    // field 3 is the alignment.
    ASSERT_EQ(oxGetNumberOfFields(s), static_cast<int>(kinds.size()) + 1);
    for (std::size_t i = 0; i < kinds.size(); ++i) {
        const auto& feature = mem::manager::get_feature(kinds[i]);
        EXPECT_EQ(oxGetFieldNameByNumber(s, static_cast<int>(i)), feature.name());
        const oxArray* on = oxGetFieldByNumber(s, 0, static_cast<int>(i));
        // The class is asserted before the data is read, since oxGetLogicals is meaningful only
        // for a logical array.
        ASSERT_TRUE(oxIsLogical(on));
        EXPECT_EQ(oxGetNumberOfElements(on), 1u);
        EXPECT_EQ(*oxGetLogicals(on), static_cast<bool>(feature));
    }
    const int last = static_cast<int>(kinds.size());
    EXPECT_STREQ(oxGetFieldNameByNumber(s, last), "alignment");
    const oxArray* alignment = oxGetFieldByNumber(s, 0, last);
    // The cast below reads eight bytes, so the test must stop here if the field has another class.
    ASSERT_EQ(oxGetClassID(alignment), oxUINT64_CLASS);
    EXPECT_EQ(oxGetNumberOfElements(alignment), 1u);
    EXPECT_EQ(*static_cast<const std::uint64_t*>(oxGetData(alignment)),
              mem::aligned_heap::instance().alignment());
}

TEST(MemmgrSwitch, FillsTheSlotWithoutAnOutputAndSurvivesNoSlots) {
    ActiveVm vm;
    Call call;
    // Even with no output requested the struct goes into slot 0, as long as there is a slot array.
    call.run("memmgr", 0);
    EXPECT_TRUE(oxIsStruct(call.out()));
    Call noSlots;
    // With nlhs 0 in both calls, the count cannot tell the handler whether it may write; it has to
    // test the slot pointer itself.
    EXPECT_NO_THROW(noSlots.run("memmgr", 0, false));
}

}  // namespace
