// The logging administration: specification, channels, destination, the ring
// and its dumps, and the fatal exit.

#include <foundation/log/admin.hpp>
#include <foundation/log/diagnostic_logger.hpp>
#include <foundation/log/fatal.hpp>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace foundation::log {
namespace {

using ::testing::ElementsAre;

boost::shared_ptr<local::admin> admin() {
    return local::admin::get();
}

// A closing newline adds no empty line at the end, so the count equals the number of records as
// long as none of them contains a raw line break. The cases below rely on this when they check
// sizes.
std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        lines.push_back(line);
    }
    return lines;
}

// A formatted line without its leading time stamp, which is checked apart.
std::string without_time(const std::string& line) {
    static const std::regex stamp(R"(^\d{4}-\d\d-\d\d \d\d:\d\d:\d\d\.\d{6} )");
    EXPECT_TRUE(std::regex_search(line, stamp)) << line;
    // The stamp takes 27 characters: 10 for the date, 8 for the time, 7 for the fraction with its
    // point, and two blanks. A shorter line is returned whole, since substr would throw; the check
    // above has already reported it.
    return line.size() >= 27 ? line.substr(27) : line;
}

std::string formatted_ring() {
    std::ostringstream out;
    admin()->write_formatted_ring(out);
    return out.str();
}

std::filesystem::path temp_file(const std::string& name) {
    const char* dir = std::getenv("KQ_TEST_DIR");
    auto path = std::filesystem::path(dir ? dir : "/tmp") / name;
    // Removes what an earlier run left, so that line counts start from nothing. This also works
    // for an empty directory, which UnopenableDestinationKeepsTheOldOne needs.
    std::filesystem::remove(path);
    return path;
}

std::string contents(const std::filesystem::path& path) {
    std::ifstream in(path);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

TEST(LogRecordFormat, EscapesEverythingThatCouldEndALine) {
    ring_record r;
    // One day of 86400 seconds, then 3723 seconds, which are 1 hour, 2 minutes and 3 seconds, then
    // 42 microseconds.
    r.time_us = 86400LL * 1000000 + 3723LL * 1000000 + 42;  // 1970-01-02 01:02:03.000042
    r.channel = "a::b";
    r.type = event_warning;
    // Each level is two blanks, so four follow the one that separates channel and text.
    r.indentation = 2;
    // Line breaks, other control characters and the Unicode line separators are escaped, while the
    // tab and the accented letter pass unchanged. A backslash is doubled, so a written "\n" can be
    // told from an escaped newline.
    r.text = "one\ntwo\r\nthree \\n\x01\x7f\ttab \xc2\x85 \xe2\x80\xa8 \xe2\x80\xa9 caf\xc3\xa9";
    EXPECT_EQ(format_record(r),
              "1970-01-02 01:02:03.000042 warning a::b:     one\\ntwo\\r\\nthree \\\\n\\x01\\x7f"
              "\ttab \\u0085 \\u2028 \\u2029 caf\xc3\xa9");
}

TEST(LogRecordFormat, NamesTheSourceAndNumbersUnknownTypes) {
    ring_record r;
    r.channel = "ch\nx";
    // Two types combined have no name of their own, so the format falls back to the decimal value,
    // 264. The time is left at its default, which prints as the epoch, and the newline in the
    // channel is escaped just as in the text.
    r.type = event_info | event_warning;
    r.text = "t";
    r.file = "dir/f.cpp";
    r.line = 17;
    EXPECT_EQ(format_record(r), "1970-01-01 00:00:00.000000 264 ch\\nx (dir/f.cpp:17): t");
}

TEST(LogAdmin, FormattedRingDumpKeepsOneLinePerRecord) {
    admin()->set_spec("dumped=info");
    admin()->enable_ring();
    basic_diagnostic_logger logger("dumped");
    KQ_LOG(logger, event_info) << "first\nsecond line of the first record";
    // One level of indentation shows up in the second record as two more blanks before "inner".
    logger.indent();
    logger.write(event_info, "inner", "src/x.cpp", 9);
    logger.unindent();

    const auto lines = lines_of(formatted_ring());
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(without_time(lines[0]), "info dumped: first\\nsecond line of the first record");
    EXPECT_EQ(without_time(lines[1]), "info dumped (src/x.cpp:9):   inner");
}

TEST(LogAdmin, RingKeepsTheNewestRecordsAndStopsWhenDisabled) {
    // This is the default size, so it holds only while nothing in the process has changed it.
    EXPECT_EQ(admin()->get_ring_size(), 1024u);
    admin()->set_spec("ring=info");
    basic_diagnostic_logger logger("ring");
    logger.write(event_info, "before enabling");
    admin()->enable_ring();
    admin()->enable_ring();  // a second enable changes nothing
    for (const char* text : {"r1", "r2", "r3", "r4"}) {
        logger.write(event_info, text);
    }
    // Shrinking drops the oldest records at once: of r1 to r4 only r3 and r4 remain, and r5 then
    // pushes out r3. Disabling the ring stops new records but keeps the stored ones, so the dump
    // afterwards still shows r4 and r5.
    admin()->set_ring_size(2);
    EXPECT_EQ(admin()->get_ring_size(), 2u);
    logger.write(event_info, "r5");
    admin()->disable_ring();
    logger.write(event_info, "after disabling");

    std::vector<std::string> texts;
    for (const auto& line : lines_of(formatted_ring())) {
        texts.push_back(without_time(line));
    }
    EXPECT_THAT(texts, ElementsAre("info ring: r4", "info ring: r5"));

    // A size of 0 empties the ring for good. After the size is raised again, the dump holds just
    // the one new record.
    admin()->set_ring_size(0);
    EXPECT_EQ(formatted_ring(), "");
    // A huge size is only a bound: nothing is reserved for it.
    admin()->set_ring_size(UINT64_MAX);
    EXPECT_EQ(admin()->get_ring_size(), UINT64_MAX);
    admin()->enable_ring();
    logger.write(event_info, "kept");
    EXPECT_EQ(lines_of(formatted_ring()).size(), 1u);
}

// Unlike the formatted dump, the serialized one keeps the fields apart and the text unescaped, so
// "multi\nline" comes back with its real newline. Input that is no such dump raises
// std::runtime_error.
TEST(LogAdmin, SerializedRingDumpReadsBack) {
    admin()->set_spec("serial=all");
    admin()->enable_ring();
    basic_diagnostic_logger logger("serial");
    logger.write(event_note, "multi\nline");
    logger.write(event_error, "located", "f.cpp", 3);

    std::stringstream dump;
    admin()->write_serialized_ring(dump);
    const std::vector<ring_record> back = read_serialized_ring(dump);
    ASSERT_EQ(back.size(), 2u);
    EXPECT_EQ(back[0].channel, "serial");
    EXPECT_EQ(back[0].type, event_note);
    EXPECT_EQ(back[0].text, "multi\nline");
    EXPECT_EQ(back[1].type, event_error);
    EXPECT_EQ(back[1].file, "f.cpp");
    EXPECT_EQ(back[1].line, 3);
    EXPECT_GT(back[0].time_us, 0);

    std::istringstream garbage("this is no archive");
    EXPECT_THROW(read_serialized_ring(garbage), std::runtime_error);
}

TEST(LogAdmin, SpecSetsMasksByLastMatchingItem) {
    basic_diagnostic_logger io("svc::io::Sink");
    basic_diagnostic_logger find("svc::feature::find");
    basic_diagnostic_logger other("other");
    set_channel_mask("other", event_debug);  // forgotten by the next spec

    // Items are applied from left to right and the last match decides. The find channel matches
    // the first two and ends with info and warning; io matches all three and ends with none; other
    // matches only the first. Blanks around items and signs are ignored for matching, but get_spec
    // returns the text as it was given.
    admin()->set_spec(" 4 ; svc::* = info|warning ; svc::io::* = none ");
    EXPECT_TRUE(is_logging_enabled());
    EXPECT_EQ(admin()->get_spec(), " 4 ; svc::* = info|warning ; svc::io::* = none ");
    EXPECT_EQ(find.mask(), event_info | event_warning);
    EXPECT_EQ(io.mask(), 0);
    EXPECT_EQ(other.mask(), event_note);  // the item without pattern stands for "*"
    // A channel made later follows the same items.
    basic_diagnostic_logger later("svc::state::x");
    EXPECT_EQ(later.mask(), event_info | event_warning);

    // A new specification replaces the old masks completely, so other, which no item matches now,
    // falls to 0. Names and numbers can be mixed in one mask: 64 is the bit of event_trace_exit.
    admin()->set_spec("svc::feature::f?nd=all;svc::io::*=trace_entry|64");
    EXPECT_EQ(find.mask(), 0xfff);
    EXPECT_EQ(io.mask(), event_trace_entry | event_trace_exit);
    EXPECT_EQ(other.mask(), 0);
}

TEST(LogAdmin, BadSpecIsRefusedAndChangesNothing) {
    basic_diagnostic_logger logger("kept");
    admin()->set_spec("kept=info");
    // In order: an unknown type name, an empty pattern, an empty mask, an empty part between bars,
    // a number one past the 16-bit signed maximum, and one too large for 64 bits.
    for (const char* bad : {"kept=loud", "=info", "kept=", "kept=info||warning", "kept=32768",
                            "kept=99999999999999999999"}) {
        EXPECT_THROW(admin()->set_spec(bad), std::invalid_argument) << bad;
    }
    EXPECT_EQ(admin()->get_spec(), "kept=info");
    EXPECT_EQ(logger.mask(), event_info);
    EXPECT_TRUE(is_logging_enabled());

    try {
        // The first item is valid, yet the whole specification is refused, and the message quotes
        // the item that caused it.
        admin()->set_spec("a=info;kept=loud");
        FAIL();
    } catch (const std::invalid_argument& e) {
        EXPECT_THAT(e.what(), ::testing::StartsWith("Invalid logging specification item "
                                                    "\"kept=loud\": Unknown logging event type "
                                                    "\"loud\""));
    }

    // Separators alone are a valid specification without items. It is accepted, and it turns
    // logging off.
    admin()->set_spec(" ; ");
    EXPECT_FALSE(is_logging_enabled());
    EXPECT_EQ(logger.mask(), 0);
}

// A star also matches across "::", while a question mark stands for exactly one character, so
// "zz::?" leaves out "zz::a::c". The loggers are made out of order to show that the list is
// sorted.
TEST(LogAdmin, ChannelsAreListedSortedAndByPattern) {
    basic_diagnostic_logger b("zz::b");
    basic_diagnostic_logger a("zz::a");
    basic_diagnostic_logger c("zz::a::c");
    const auto all = admin()->get_channels();
    EXPECT_TRUE(std::is_sorted(all.begin(), all.end()));
    EXPECT_THAT(admin()->get_channels("zz::*"), ElementsAre("zz::a", "zz::a::c", "zz::b"));
    EXPECT_THAT(admin()->get_channels("zz::?"), ElementsAre("zz::a", "zz::b"));
    EXPECT_THAT(admin()->get_channels("*::c"), ElementsAre("zz::a::c"));
    EXPECT_THAT(admin()->get_channels("zz::a"), ElementsAre("zz::a"));
    EXPECT_TRUE(admin()->get_channels("nothing*").empty());
}

TEST(LogAdmin, DestinationFileGetsOneLinePerRecord) {
    const auto path = temp_file("diag_destination.log");
    EXPECT_EQ(admin()->get_destination(), "");
    admin()->set_spec("dest=warning");
    admin()->set_destination(path.string());
    EXPECT_EQ(admin()->get_destination(), path.string());
    basic_diagnostic_logger logger("dest");
    KQ_LOG(logger, event_warning) << "to the file\nstill the same record";
    // A mask is a set of types and not a threshold, so "warning" lets through warnings alone.
    KQ_LOG(logger, event_info) << "masked out";
    // The records have to be flushed before the file is read through a separate stream.
    admin()->flush();
    const auto lines = lines_of(contents(path));
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(without_time(lines[0]), "warning dest: to the file\\nstill the same record");

    admin()->set_destination("");
    KQ_LOG(logger, event_warning) << "nowhere";
    admin()->flush();
    EXPECT_EQ(lines_of(contents(path)).size(), 1u);

    // Setting the file again appends.
    admin()->set_destination(path.string());
    KQ_LOG(logger, event_warning) << "again";
    admin()->flush();
    EXPECT_EQ(lines_of(contents(path)).size(), 2u);
}

TEST(LogAdmin, RecordsGoOnlyToADestinationThatWasSet) {
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    admin()->set_spec("all");  // logging on, no destination yet
    basic_diagnostic_logger logger("nodest");
    KQ_LOG(logger, event_warning) << "before any destination";
    admin()->set_destination("stderr");
    KQ_LOG(logger, event_warning) << "to standard error";
    admin()->set_destination("");
    KQ_LOG(logger, event_warning) << "after the destination is gone";
    admin()->flush();
    std::fflush(stdout);
    // Both captures end before the first check, so that a failure report is printed and not
    // swallowed by the capture.
    const std::string out = testing::internal::GetCapturedStdout();
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(out, "");
    const auto lines = lines_of(err);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(without_time(lines[0]), "warning nodest: to standard error");
}

TEST(LogAdmin, UnopenableDestinationKeepsTheOldOne) {
    admin()->set_destination("stderr");
    const auto dir = temp_file("diag_destination_dir");
    std::filesystem::create_directories(dir);
    // A directory cannot be opened for writing, and a file cannot be created in a directory that
    // does not exist. The old destination must survive both attempts, so it may be given up only
    // once the new one is open.
    for (const std::string& bad : {dir.string(), (dir / "missing" / "x.log").string()}) {
        EXPECT_THROW(admin()->set_destination(bad), std::runtime_error) << bad;
        EXPECT_EQ(admin()->get_destination(), "stderr");
    }
}

TEST(LogFatal, TerminateWritesTheEventAndAborts) {
    // The call runs in a child process, which must die, and its standard error is matched as a
    // regular expression; that is why the parentheses of the signature are escaped.
    EXPECT_DEATH(detail::terminate("it broke", "src/f.cpp", 12, "void f(int)"),
                 "Fatal error: it broke\n    in void f\\(int\\)\n    at src/f.cpp:12\n");
}

}  // namespace
}  // namespace foundation::log
