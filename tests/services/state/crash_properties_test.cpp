// The crash-report property sets: property operations, value conversion,
// section formats, the machine configuration's own properties, the
// "getwinsys" builtin and the display-query slot.

#include <gtest/gtest.h>

#include <unistd.h>

#include <iostream>
#include <sstream>
#include <streambuf>

#include <fl/i18n/UnicodeConverterX.hpp>
#include <foundation/core/system/CpuInfo.hpp>
#include <foundation/log/capture.hpp>
#include <foundation/log/diagnostic_logger.hpp>
#include <ox/matrix.hpp>
#include <services/feature_control.hpp>
#include <services/state/crash_report.hpp>
#include <ut/system.hpp>

#include "support/vm.hpp"

using services::LogFiles;
using services::machine_config;
using services::ProgramState;

namespace {

// Listed in byte order, which the search in a later test relies on: capital R sorts before small
// p, so the ORVANE names precede "Operating System", and a space sorts before the o of
// "Processor".
const char* kMachineProperties[] = {"Default Encoding", "ORVANE Architecture", "ORVANE Root",
                                    "ORVANE Version",   "Operating System",    "Process ID",
                                    "Processor ID"};

std::string formatted(const services::CrashReportProperties& set) {
    std::ostringstream out;
    set.format(out);
    return out.str();
}

// Replaces the source of processor facts with a made-up single-core processor. The lambda keeps
// the vendor pointer and not a copy, so pass a string that outlives the source, such as a literal.
// Call this before machine_config::instance(), as the tests below do.
void useProcessor(std::uint32_t signature, const char* vendor) {
    foundation::core::system::testing::setFactsSource([signature, vendor] {
        foundation::core::system::CpuInfo::Facts facts;
        facts.instructionSet =
            foundation::core::system::x86_64::InstructionSet(signature, vendor, false);
        facts.physicalCores = facts.logicalCores = 1;
        facts.assignedLogicalCores = facts.assignedPhysicalCores = 1;
        return facts;
    });
}

// A buffer that refuses every character.
struct FailingBuffer : std::streambuf {
    int_type overflow(int_type) override { return traits_type::eof(); }
};

}  // namespace

TEST(CrashProperties, AddKeepsResetReplacesRemoveAndAbsentNames) {
    LogFiles& set = LogFiles::instance();
    EXPECT_EQ(&set, &LogFiles::instance());
    set.addProperty("Java Version", "a");
    set.addProperty("Java Version", "b");
    EXPECT_EQ(set.getProperty("Java Version"), "a");
    set.resetProperty("Java Version", "b");
    EXPECT_EQ(set.getProperty("Java Version"), "b");
    set.resetProperty("created", "c");
    EXPECT_EQ(set.getProperty("created"), "c");
    EXPECT_EQ(set.getProperty("absent"), "");
    set.removeProperty("absent");
    set.removeProperty("created");
    // The whole map is compared because getProperty() answers an empty string for an absent name
    // and so cannot prove a removal.
    EXPECT_EQ(set.getProperties(), (std::map<std::string, std::string>{{"Java Version", "b"}}));
}

TEST(CrashProperties, MachineConfigurationSectionOfOneProperty) {
    machine_config& config = machine_config::instance();
    // Removes the seven properties the configuration brings along, since their values depend on
    // the machine.
    for (const char* name : kMachineProperties) {
        config.removeProperty(name);
    }
    config.resetProperty("Process ID", "1234");
    // Names are padded to 25 columns: "Process ID" has 10 characters, so 15 spaces come before the
    // colon.
    EXPECT_EQ(formatted(config), "\nConfiguration:\n  Process ID               : 1234\n\n");
}

TEST(CrashProperties, AlignedSectionOrderLongNamesAndFill) {
    LogFiles set;
    EXPECT_EQ(formatted(set), "\nAdditional Log Files:\n\n");
    set.addProperty("b", "2");
    set.addProperty("Operating System", "x");
    set.addProperty("ORVANE Root", "y");
    // This name fills the 25 columns exactly, so the colon follows it at once.
    set.addProperty("a name of exactly 25 char", "z");
    EXPECT_EQ(formatted(set),
              "\nAdditional Log Files:\n"
              "  ORVANE Root              : y\n"
              "  Operating System         : x\n"
              "  a name of exactly 25 char: z\n"
              "  b                        : 2\n\n");
    std::ostringstream dotted;
    // The padding uses the stream's own fill character, here 24 dots after the one-letter name,
    // while the indent of two spaces is not affected.
    dotted.fill('.');
    LogFiles one;
    one.addProperty("k", "v");
    one.format(dotted);
    EXPECT_EQ(dotted.str(), "\nAdditional Log Files:\n  k........................: v\n\n");
}

TEST(CrashProperties, ProgramStateBlocks) {
    ProgramState& state = ProgramState::instance();
    EXPECT_EQ(formatted(state), "\nProgram State:\n\n");
    // Added first but printed second, since the blocks are sorted by name. Values are written as
    // they are, line breaks included.
    state.addProperty("Stack", "line 1\nline 2");
    state.addProperty("Last Command", "plot(x)");
    EXPECT_EQ(formatted(state),
              "\nProgram State:\n"
              "\nLast Command:\nplot(x)\n"
              "\nStack:\nline 1\nline 2\n\n");
}

TEST(CrashProperties, FormatRestoresTheStreamStateAlsoWhenWritingFails) {
    LogFiles set;
    set.addProperty("name", "value");
    std::ostringstream out;
    // Every setting differs from its default, so one that format() changed and did not put back
    // would show. The width is the easiest to lose, because an ordinary string insertion resets it
    // to zero.
    out.fill('#');
    out.width(9);
    out.precision(3);
    out.setf(std::ios::hex | std::ios::right, std::ios::basefield | std::ios::adjustfield);
    const auto flags = out.flags();
    set.format(out);
    EXPECT_EQ(out.fill(), '#');
    EXPECT_EQ(out.width(), 9);
    EXPECT_EQ(out.precision(), 3);
    EXPECT_EQ(out.flags(), flags);

    FailingBuffer failing;
    std::ostream broken(&failing);
    // With badbit in the exception mask the failed write throws from inside format(), so the state
    // has to be restored while the exception passes through.
    broken.exceptions(std::ios::badbit);
    broken.fill('%');
    EXPECT_THROW(set.format(broken), std::ios_base::failure);
    EXPECT_EQ(broken.fill(), '%');
    EXPECT_EQ(broken.rdbuf(), &failing);
    EXPECT_EQ(broken.exceptions(), std::ios::badbit);
    // The error state is restored too: the stream is good again although the write had failed.
    EXPECT_TRUE(broken.good());
}

TEST(CrashProperties, ValuesAreStoredAsUtf8) {
    LogFiles set;
    const std::string utf8 = "/opt/caf\xc3\xa9/\xe6\x97\xa5\xe6\x9c\xac";
    set.addProperty("utf8", utf8);
    EXPECT_EQ(set.getProperty("utf8"), utf8);
    // Not UTF-8: read in the thread's default character set.
    ASSERT_NO_THROW(Dunmarrow::I18N::UnicodeConverterX::pushTssDefaultConvName("ISO-8859-1"));
    // Byte E9 followed by a slash is not valid UTF-8. Read as ISO-8859-1 it is U+00E9, which is
    // stored as the two bytes C3 A9.
    set.addProperty("latin1", "/opt/caf\xe9/root");
    EXPECT_EQ(set.getProperty("latin1"), "/opt/caf\xc3\xa9/root");
    // Replacing a value converts it in the same way as adding one.
    set.resetProperty("utf8", "caf\xe9 au lait");
    EXPECT_EQ(set.getProperty("utf8"), "caf\xc3\xa9 au lait");
}

TEST(CrashProperties, DetectorRemarksGoToTheLogNotTheCommandWindow) {
    foundation::log::set_logging_enabled(true);
    // The channel has to let detail events through, or the remark would not reach the sink.
    foundation::log::set_channel_mask("services::CrashReportProperties",
                                      foundation::log::event_detail);
    foundation::log::CaptureSink log;
    std::ostringstream out;
    std::streambuf* const saved = std::cout.rdbuf(out.rdbuf());
    LogFiles set;
    set.addProperty("latin1", "/opt/caf\xe9/x");  // a doubtful guess: remarked on
    // Restored before the checks, because out is a local and cout must not be left with a buffer
    // that no longer exists.
    std::cout.rdbuf(saved);
    EXPECT_EQ(out.str(), "");
    bool remarked = false;
    for (const auto& record : log.records()) {
        remarked |= record.channel == "services::CrashReportProperties" &&
                    record.type == foundation::log::event_detail &&
                    record.text.find("charset detection") != std::string::npos;
    }
    EXPECT_TRUE(remarked);
}

TEST(CrashProperties, MachineConfigurationProperties) {
    // Signature 906EA splits into stepping A (10), model E with extended model 9 (0x9E, or 158)
    // and family 6 with extended family 0.
    useProcessor(0x000906EA, "GenuineIntel");
    machine_config& config = machine_config::instance();
    std::ostringstream out;
    config.format(out);
    // The seven names, in byte order.
    std::size_t at = 0;
    for (const char* name : kMachineProperties) {
        // Each search starts behind the previous hit, so a name that is out of order is not found.
        // The line start and the closing space keep a name from matching inside other text.
        const std::size_t found = out.str().find(std::string("\n  ") + name + " ", at);
        ASSERT_NE(found, std::string::npos) << name;
        at = found + 1;
    }
    EXPECT_EQ(config.getProperty("Processor ID"),
              "x86 Family 6 Model 158 Stepping 10, GenuineIntel");
    EXPECT_EQ(config.getProperty("Process ID"), std::to_string(getpid()));
    EXPECT_EQ(config.getProperty("ORVANE Architecture"), "glnxa64");
    EXPECT_EQ(config.getProperty("Default Encoding"), "UTF-8");
    EXPECT_EQ(config.getProperty("Operating System"), utGetOSCompat());
    EXPECT_FALSE(config.getProperty("ORVANE Version").empty());
}

TEST(CrashProperties, ProcessorDescriptionAlwaysAddsTheExtendedFields) {
    // Family 0xF + extended 0x0A, model 0x1 + extended 0x2.
    useProcessor(0x00A20F10, "AuthenticAMD");
    EXPECT_EQ(machine_config::instance().getProperty("Processor ID"),
              "x86 Family 25 Model 33 Stepping 0, AuthenticAMD");
}

TEST(CrashProperties, FailedConstructionIsRetried) {
    foundation::core::system::testing::setFactsSource(
        []() -> foundation::core::system::CpuInfo::Facts { throw std::runtime_error("no cpu"); });
    // A throwing source must not leave a half-made instance behind: the next call constructs it
    // again and sees the new source.
    EXPECT_THROW(machine_config::instance(), std::runtime_error);
    useProcessor(0x00000661, "GenuineIntel");
    EXPECT_EQ(machine_config::instance().getProperty("Processor ID"),
              "x86 Family 6 Model 6 Stepping 1, GenuineIntel");
}

TEST(CrashProperties, GetWinSysFillsSlotOneWithoutOutputsOrChecks) {
    // Without a Wayland display the answer is taken from DISPLAY.
    testsupport::ScopedEnv wayland("WAYLAND_DISPLAY", nullptr);
    testsupport::ScopedEnv display("DISPLAY", ":7");
    EXPECT_EQ(svIsFeatureEnabled("getwinsys"), 1);
    svFeature* entry = svFindFeatureEntry("getwinsys");
    ASSERT_NE(entry, nullptr);
    ASSERT_NE(entry->builtin, nullptr);
    oxArray* plhs[1] = {nullptr};
    oxArray* ignored = oxCreateDoubleScalar(1);
    oxArray* prhs[3] = {ignored, ignored, ignored};
    // Zero outputs and three inputs are passed on purpose. The builtin writes plhs[0] all the
    // same, so the array needs room for one entry even then.
    entry->builtin(0, plhs, 3, prhs);
    ASSERT_NE(plhs[0], nullptr);
    EXPECT_EQ(matrix::get_ustring(plhs[0]), u"X11 (:7)");
    oxDestroyArray(plhs[0]);
    // One array stood in all three input places, so it is destroyed once.
    oxDestroyArray(ignored);
}

namespace {
const char* displayName() {
    return "display";
}
}  // namespace

TEST(CrashProperties, DisplayQuerySlot) {
    // Starts out non-null, so the null seen next proves that the getter writes an empty slot's
    // value too.
    const char* (*fn)() = &displayName;
    svGetDisplayQueryFunctions(&fn);
    EXPECT_EQ(fn, nullptr);
    svSetDisplayQueryFunctions(&displayName);
    svGetDisplayQueryFunctions(&fn);
    ASSERT_EQ(fn, &displayName);
    EXPECT_STREQ(fn(), "display");
    // Storing null empties the slot, which also leaves no function behind for other tests.
    svSetDisplayQueryFunctions(nullptr);
    svGetDisplayQueryFunctions(&fn);
    EXPECT_EQ(fn, nullptr);
}
