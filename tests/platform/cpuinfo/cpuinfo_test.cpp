// Processor facts: the kernel's topology files, the affinity, the CPU
// identification words, and the core count of the utility library.

#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include <foundation/core/system/CpuInfo.hpp>
#include <ut/cores.hpp>

namespace {

namespace fs = std::filesystem;
using foundation::core::system::CpuInfo;
using foundation::core::system::detail::readTopology;

// A folder laid out as /sys/devices/system/cpu, removed at the end.
class FakeCpuFolder {
  public:
    FakeCpuFolder() {
        // The process id keeps test processes running side by side apart, and the counter
        // separates several folders within one process.
        fRoot = fs::temp_directory_path() /
                ("cpuinfo_test_" + std::to_string(getpid()) + "_" + std::to_string(sCount++));
        fs::create_directories(fRoot);
    }
    ~FakeCpuFolder() {
        std::error_code ec;
        // The overload with an error code reports failure without throwing, which matters because
        // an exception leaving a destructor ends the program.
        fs::remove_all(fRoot, ec);
    }
    void file(const std::string& relative, const std::string& text) const {
        const fs::path p = fRoot / relative;
        // An ofstream creates a file but not its parent folders, so these must come first. The
        // temporary stream closes at the end of its statement, so the text is written out before
        // readTopology opens the file.
        fs::create_directories(p.parent_path());
        std::ofstream(p) << text << "\n";
    }
    // One processor and the processors sharing its core.
    void cpu(int n, const std::string& coreCpus) const {
        // The list uses the kernel's notation, with commas and ranges: "0,2" is two processors,
        // and so is "0-1".
        file("cpu" + std::to_string(n) + "/topology/core_cpus_list", coreCpus);
    }
    std::string path() const { return fRoot.string(); }

  private:
    static inline int sCount = 0;
    fs::path fRoot;
};

TEST(CpuTopology, SiblingThreadsShareACore) {
    FakeCpuFolder sys;
    sys.file("online", "0-3");
    sys.cpu(0, "0,2");
    sys.cpu(1, "1,3");
    sys.cpu(2, "0,2");
    sys.cpu(3, "1,3");
    sys.file("smt/active", "1");
    // The four processors name two distinct sibling sets, {0,2} and {1,3}, hence two cores. The
    // affinity {0,2} covers both threads of one core, which gives two assigned logical cores but
    // one physical core.
    const CpuInfo::Facts f = readTopology(sys.path(), {0, 2});
    EXPECT_EQ(f.logicalCores, 4u);
    EXPECT_EQ(f.physicalCores, 2u);
    EXPECT_EQ(f.assignedLogicalCores, 2u);
    EXPECT_EQ(f.assignedPhysicalCores, 1u);
    EXPECT_TRUE(f.smtActive);
    EXPECT_TRUE(f.topologyKnown);
}

TEST(CpuTopology, OfflineProcessorsAndTheOlderSiblingFileName) {
    FakeCpuFolder sys;
    // The list expands to 0, 1 and 3. Processor 2 is offline and must not be counted, although it
    // lies between the others.
    sys.file("online", "0-1,3");
    sys.file("cpu0/topology/thread_siblings_list", "0");
    sys.file("cpu1/topology/thread_siblings_list", "1");
    sys.file("cpu3/topology/thread_siblings_list", "3");
    const CpuInfo::Facts f = readTopology(sys.path(), {});
    EXPECT_EQ(f.logicalCores, 3u);
    EXPECT_EQ(f.physicalCores, 3u);
    // No affinity known: every processor is assigned.
    EXPECT_EQ(f.assignedLogicalCores, 3u);
    EXPECT_EQ(f.assignedPhysicalCores, 3u);
    // No SMT control file: no core has siblings, so none is active.
    EXPECT_FALSE(f.smtActive);
}

TEST(CpuTopology, SmtFollowsSiblingsWithoutTheControlFile) {
    FakeCpuFolder sys;
    sys.file("online", "0-1");
    sys.cpu(0, "0-1");
    sys.cpu(1, "0-1");
    EXPECT_TRUE(readTopology(sys.path(), {0, 1}).smtActive);
    // The siblings are still listed, but the control file takes precedence once it exists, so the
    // answer flips to false.
    sys.file("smt/active", "0");
    EXPECT_FALSE(readTopology(sys.path(), {0, 1}).smtActive);
}

TEST(CpuTopology, MissingCoreFilesCountEachProcessorAsACore) {
    FakeCpuFolder sys;
    sys.file("online", "0-2");
    sys.cpu(0, "0-1");
    // This creates the folder of cpu1 without any topology file, while cpu2 has no folder at all.
    // Both kinds of gap must be tolerated.
    sys.file("cpu1/placeholder", "");
    const CpuInfo::Facts f = readTopology(sys.path(), {0, 1, 2});
    EXPECT_FALSE(f.topologyKnown);
    EXPECT_EQ(f.logicalCores, 3u);
    // cpu0 names core 0, cpu1 (unknown) counts as its own, cpu2 likewise.
    EXPECT_EQ(f.physicalCores, 3u);
}

TEST(CpuTopology, AffinityOutsideTheOnlineProcessorsIsIgnored) {
    FakeCpuFolder sys;
    sys.file("online", "0-1");
    sys.cpu(0, "0");
    sys.cpu(1, "1");
    // Neither 7 nor 9 is online, so nothing of the affinity remains and the result is the same as
    // for an empty one: both processors count as assigned.
    const CpuInfo::Facts f = readTopology(sys.path(), {7, 9});
    EXPECT_EQ(f.assignedLogicalCores, 2u);
    EXPECT_EQ(f.assignedPhysicalCores, 2u);
}

TEST(CpuTopology, WithoutAnOnlineListTheProcessorFoldersCount) {
    FakeCpuFolder sys;
    sys.cpu(0, "0");
    sys.cpu(1, "1");
    // The name starts with "cpu" like a processor folder but has no number after it, so a match on
    // the prefix alone would count three.
    sys.file("cpufreq/x", "");  // not a processor
    const CpuInfo::Facts f = readTopology(sys.path(), {});
    EXPECT_EQ(f.logicalCores, 2u);
}

TEST(CpuTopology, NoProcessorAtAllIsAnError) {
    FakeCpuFolder sys;
    EXPECT_THROW(readTopology(sys.path(), {}), std::runtime_error);
    // An unreadable list does not count as a processor, and there are no cpu folders to fall back
    // on, so the error remains.
    sys.file("online", "garbage");
    EXPECT_THROW(readTopology(sys.path(), {}), std::runtime_error);
}

TEST(CpuInfo, RealReadingsAreConsistent) {
    CpuInfo info;
    ASSERT_TRUE(info.refresh(std::nothrow));
    // The machine running the test is unknown, so only relations that hold on any machine are
    // checked: logical counts are at least the physical ones, and assigned counts never exceed the
    // totals.
    EXPECT_GE(info.getNumLogicalCores(), info.getNumPhysicalCores());
    EXPECT_GE(info.getNumPhysicalCores(), 1u);
    EXPECT_GE(info.getNumAssignedLogicalCores(), info.getNumAssignedPhysicalCores());
    EXPECT_GE(info.getNumAssignedPhysicalCores(), 1u);
    EXPECT_LE(info.getNumAssignedLogicalCores(), info.getNumLogicalCores());
    EXPECT_EQ(info.getNumAssignedLogicalCores(),
              foundation::core::system::detail::assignedProcessors().size());
    // The utility library counts assigned physical cores, not logical ones, when the topology can
    // be read.
    EXPECT_EQ(utGetNumAllCores(), info.getNumAssignedPhysicalCores());
}

// The identification words against the kernel's own reading of them.
TEST(CpuInfo, SignatureAndVendorMatchTheKernel) {
#if defined(__x86_64__) || defined(__i386__)
    std::ifstream in("/proc/cpuinfo");
    std::map<std::string, std::string> fields;
    // The loop ends at the first blank line, so only the first processor's block is read.
    for (std::string line; std::getline(in, line) && !line.empty();) {
        const auto colon = line.find(':');
        if (colon == std::string::npos) {
            continue;
        }
        std::string key = line.substr(0, colon);
        // The kernel pads keys with tabs before the colon. Without the trim, "cpu family" would
        // not be found under its plain name.
        key.erase(key.find_last_not_of(" \t") + 1);
        // The value starts after the colon and one space. A line such as "power management:" has
        // its colon at 16 and a length of 17, so substr(18) would throw; the check gives an empty
        // value instead.
        fields[key] = colon + 2 <= line.size() ? line.substr(colon + 2) : "";
    }
    if (!fields.count("vendor_id") || !fields.count("cpu family") || !fields.count("stepping")) {
        GTEST_SKIP() << "/proc/cpuinfo gives no identification";
    }
    CpuInfo info;
    info.refresh();
    EXPECT_EQ(info.getVendor(), fields["vendor_id"]);
    const std::uint32_t sig = info.getSignature();
    // The base family is in bits 8 to 11, and the extended family in bits 20 to 27 is added only
    // when the base is 15. For 0x00A20F12 the base is 15 and the extension 10, giving family 25;
    // the low four bits give stepping 2.
    const unsigned base = (sig >> 8) & 0xF;
    const unsigned family = base == 0xF ? base + ((sig >> 20) & 0xFF) : base;
    EXPECT_EQ(std::to_string(family), fields["cpu family"]);
    EXPECT_EQ(std::to_string(sig & 0xF), fields["stepping"]);
#else
    GTEST_SKIP() << "no CPU identification instruction";
#endif
}

// The four counts all differ, so a getter that returns the wrong field cannot pass unnoticed.
CpuInfo::Facts sampleFacts() {
    CpuInfo::Facts f;
    f.instructionSet = foundation::core::system::x86_64::InstructionSet(0x00A20F12, "Sample", true);
    f.physicalCores = 8;
    f.logicalCores = 16;
    f.assignedLogicalCores = 6;
    f.assignedPhysicalCores = 3;
    f.smtActive = true;
    f.topologyKnown = true;
    return f;
}

TEST(CpuInfo, FactSourceFeedsRefreshAndTheCoreCount) {
    // The source is process-wide: it feeds the refresh of this object and also utGetNumAllCores,
    // which is given no object.
    foundation::core::system::testing::setFactsSource(sampleFacts);
    CpuInfo info;
    info.refresh();
    EXPECT_EQ(info.getSignature(), 0x00A20F12u);
    EXPECT_EQ(info.getVendor(), "Sample");
    EXPECT_TRUE(info.isHyperThreadingEnabled());
    EXPECT_TRUE(info.isTopologyKnown());
    // With true the assigned logical cores are counted, 6 here; with false the assigned physical
    // cores, 3.
    EXPECT_EQ(foundation::core::system::getAvailableConcurrency(info, true), 6u);
    EXPECT_EQ(foundation::core::system::getAvailableConcurrency(info, false), 3u);
    EXPECT_EQ(utGetNumAllCores(), 3u);

    // Hyper-threading needs both the processor's bit and the kernel's SMT.
    CpuInfo::Facts noSmt = sampleFacts();
    noSmt.smtActive = false;
    // The facts are captured by value, so the installed source does not depend on the local
    // variable.
    foundation::core::system::testing::setFactsSource([noSmt] { return noSmt; });
    info.refresh();
    EXPECT_FALSE(info.isHyperThreadingEnabled());

    CpuInfo::Facts none = sampleFacts();
    none.assignedPhysicalCores = 0;
    none.assignedLogicalCores = 0;
    foundation::core::system::testing::setFactsSource([none] { return none; });
    info.refresh();
    // Zero assigned cores are reported as 1, so callers can size a thread pool or divide by the
    // result.
    EXPECT_EQ(foundation::core::system::getAvailableConcurrency(info, true), 1u);
    EXPECT_EQ(utGetNumAllCores(), 1u);
    // An empty function removes the source. Left in place, it would feed made-up facts to later
    // tests in the same process.
    foundation::core::system::testing::setFactsSource({});
}

TEST(CpuInfo, FailedRefreshLeavesTheObjectAndCoresStillCount) {
    foundation::core::system::testing::setFactsSource(sampleFacts);
    CpuInfo info;
    info.refresh();
    foundation::core::system::testing::setFactsSource(
        []() -> CpuInfo::Facts { throw std::runtime_error("no topology"); });
    // Plain refresh passes the source's exception on, while the nothrow form turns the same
    // failure into false. Neither overwrites the 8 cores read by the earlier, successful refresh.
    EXPECT_THROW(info.refresh(), std::runtime_error);
    EXPECT_FALSE(info.refresh(std::nothrow));
    EXPECT_EQ(info.getNumPhysicalCores(), 8u);
    // The utility library falls back to the processors the process may use.
    EXPECT_EQ(utGetNumAllCores(), foundation::core::system::detail::assignedProcessors().size());
    foundation::core::system::testing::setFactsSource({});
}

}  // namespace
