/*
 * Gathers processor facts from the CPUID instruction, the kernel's processor folder and the
 * scheduler's affinity mask. A refresh takes the assigned processors, lets readTopology turn them
 * and the folder into counts, adds the identification words and only then replaces the stored
 * facts. A source installed for tests takes the place of all these readings. Missing kernel files
 * lead to coarser answers, and only an empty list of online processors is an error.
 */
#include <foundation/core/system/CpuInfo.hpp>

#include <sched.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <set>
#include <stdexcept>
#include <string_view>

#if defined(__x86_64__) || defined(__i386__)
#include <cpuid.h>
#endif

namespace foundation::core::system {

namespace {

// Guards factsSource(). Both are function-local statics, so they are ready even when used from
// another file's static initializer.
std::mutex& sourceMutex() {
    static std::mutex m;
    return m;
}

std::function<CpuInfo::Facts()>& factsSource() {
    static std::function<CpuInfo::Facts()> source;
    return source;
}

// The first line of a small kernel file; false when it cannot be read.
bool readLine(const std::filesystem::path& file, std::string& line) {
    std::ifstream in(file);
    return in && std::getline(in, line);
}

// A kernel processor list such as "0-3,8,10-11"; malformed pieces end the list.
std::vector<int> parseCpuList(std::string_view text) {
    std::vector<int> cpus;
    std::size_t i = 0;
    // Reads the digits at `i` and moves past them; on failure `out` is left as it was.
    auto number = [&](int& out) {
        if (i >= text.size() || !std::isdigit(static_cast<unsigned char>(text[i]))) {
            return false;
        }
        long value = 0;
        while (i < text.size() && std::isdigit(static_cast<unsigned char>(text[i]))) {
            value = value * 10 + (text[i] - '0');
            // Checking after each digit also keeps `value` far from overflow, however long the run
            // of digits is.
            if (value > 1 << 20) {
                return false;  // no machine has that many processors
            }
            ++i;
        }
        out = static_cast<int>(value);
        return true;
    };
    while (i < text.size()) {
        int first = 0;
        if (!number(first)) {
            break;
        }
        int last = first;
        if (i < text.size() && text[i] == '-') {
            ++i;
            // A reversed range such as "5-3" adds nothing and ends the parse; numbers collected
            // before it are kept.
            if (!number(last) || last < first) {
                break;
            }
        }
        // Both ends are included: "0-3,8,10-11" gives 0, 1, 2, 3, 8, 10, 11.
        for (int c = first; c <= last; ++c) {
            cpus.push_back(c);
        }
        if (i < text.size() && text[i] == ',') {
            ++i;
        } else {
            break;
        }
    }
    return cpus;
}

std::vector<int> onlineCpus(const std::filesystem::path& folder) {
    std::string line;
    // The fallback below is for an unreadable file only; a line that parses to nothing gives an
    // empty list.
    if (readLine(folder / "online", line)) {
        return parseCpuList(line);
    }
    // No list: every cpuN folder counts.
    std::vector<int> cpus;
    // With the error code, a folder that cannot be opened gives an empty loop instead of an
    // exception.
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator(folder, ec)) {
        const std::string name = entry.path().filename().string();
        // Accepts "cpu12" but not "cpufreq" or "cpuidle". The length limit leaves at most six
        // digits, so stoi cannot overflow.
        if (name.size() > 3 && name.compare(0, 3, "cpu") == 0 &&
            std::all_of(name.begin() + 3, name.end(),
                        [](unsigned char c) { return std::isdigit(c) != 0; }) &&
            name.size() < 10) {
            cpus.push_back(std::stoi(name.substr(3)));
        }
    }
    // Directory iteration has no defined order.
    std::sort(cpus.begin(), cpus.end());
    return cpus;
}

}  // namespace

bool x86_64::InstructionSet::load() noexcept {
#if defined(__x86_64__) || defined(__i386__)
    unsigned int eax = 0, ebx = 0, ecx = 0, edx = 0;
    if (!__get_cpuid(0, &eax, &ebx, &ecx, &edx)) {
        return false;
    }
    char vendor[13];
    // Leaf 0 spreads the vendor text over EBX, EDX, ECX in that order, four bytes each and without
    // a terminator.
    std::memcpy(vendor, &ebx, 4);
    std::memcpy(vendor + 4, &edx, 4);
    std::memcpy(vendor + 8, &ecx, 4);
    vendor[12] = '\0';
    std::uint32_t signature = 0;
    bool htt = false;
    // EAX of leaf 0 is the highest basic leaf; without leaf 1 the signature stays 0 and the flag
    // false.
    if (eax >= 1) {
        unsigned int a = 0, b = 0, c = 0, d = 0;
        if (__get_cpuid(1, &a, &b, &c, &d)) {
            signature = a;
            htt = (d & (1u << 28)) != 0;
        }
    }
    // The string assignment is the one step that can throw, so it comes before the other members
    // change.
    try {
        fVendor = vendor;
    } catch (...) {
        return false;
    }
    fSignature = signature;
    fHtt = htt;
    return true;
#else
    return false;
#endif
}

// The counts stay 0 until a refresh.
CpuInfo::CpuInfo(x86_64::InstructionSet instructionSet) {
    fFacts.instructionSet = std::move(instructionSet);
}

void CpuInfo::refresh() {
    std::function<Facts()> source;
    {
        std::lock_guard<std::mutex> lock(sourceMutex());
        // Copied so that the source runs without the lock; it may then call setFactsSource itself
        // without deadlock.
        source = factsSource();
    }
    if (source) {
        fFacts = source();
        return;
    }
    // Built in a local object, so an exception leaves the present facts untouched.
    Facts facts = detail::readTopology("/sys/devices/system/cpu", detail::assignedProcessors());
    // load() may fail, for example on another architecture; the identification already held then
    // survives the refresh.
    facts.instructionSet = fFacts.instructionSet;
    facts.instructionSet.load();
    fFacts = std::move(facts);
}

bool CpuInfo::refresh(const std::nothrow_t&) noexcept {
    try {
        refresh();
        return true;
    } catch (...) {
        return false;
    }
}

// The floor of 1 matters for an object never refreshed, whose counts are 0.
std::size_t getAvailableConcurrency(const CpuInfo& info, bool countSiblingThreads) {
    const std::size_t n = countSiblingThreads ? info.getNumAssignedLogicalCores()
                                              : info.getNumAssignedPhysicalCores();
    return std::max<std::size_t>(n, 1);
}

namespace detail {

// Maps each online processor to a core, then counts distinct cores among all of them and among the
// assigned ones. With processors 0-7 paired as 0,4 to 3,7, the cores are 0, 1, 2, 3: 8 logical and
// 4 physical. Assigned processors 1 and 5 then count as 2 logical and 1 physical.
CpuInfo::Facts readTopology(const std::string& cpuFolder, const std::vector<int>& assigned) {
    const std::filesystem::path folder(cpuFolder);
    const std::vector<int> online = onlineCpus(folder);
    if (online.empty()) {
        throw std::runtime_error("no online processor listed in " + cpuFolder);
    }

    // Each processor's core is named by the lowest processor that shares it.
    CpuInfo::Facts facts;
    facts.topologyKnown = true;
    bool siblings = false;
    std::map<int, int> coreOf;
    for (int cpu : online) {
        const std::filesystem::path topology = folder / ("cpu" + std::to_string(cpu)) / "topology";
        std::string line;
        std::vector<int> shared;
        // Older kernels offer only the second name for the same list.
        if (readLine(topology / "core_cpus_list", line) ||
            readLine(topology / "thread_siblings_list", line)) {
            shared = parseCpuList(line);
        }
        // One processor without a list clears the flag for the whole result and counts as its own
        // core; the others keep their real cores.
        if (shared.empty()) {
            facts.topologyKnown = false;
            coreOf[cpu] = cpu;
            continue;
        }
        siblings = siblings || shared.size() > 1;
        coreOf[cpu] = *std::min_element(shared.begin(), shared.end());
    }

    std::set<int> cores;
    for (const auto& [cpu, core] : coreOf) {
        cores.insert(core);
    }
    facts.logicalCores = online.size();
    facts.physicalCores = cores.size();

    std::set<int> assignedCores;
    std::size_t assignedLogical = 0;
    for (int cpu : assigned) {
        // Assigned processors that are not online are left out of both counts.
        if (auto it = coreOf.find(cpu); it != coreOf.end()) {
            ++assignedLogical;
            assignedCores.insert(it->second);
        }
    }
    if (assignedLogical == 0) {
        // Unknown (or unusable) affinity: the process may use every processor.
        facts.assignedLogicalCores = facts.logicalCores;
        facts.assignedPhysicalCores = facts.physicalCores;
    } else {
        facts.assignedLogicalCores = assignedLogical;
        facts.assignedPhysicalCores = assignedCores.size();
    }

    std::string active;
    // Where the kernel has no such file, a core seen with more than one thread stands for active
    // multithreading.
    if (readLine(folder / "smt" / "active", active) && !active.empty()) {
        facts.smtActive = active[0] == '1';
    } else {
        facts.smtActive = siblings;
    }
    return facts;
}

// Returns an empty list on failure, which readTopology treats as unknown affinity.
std::vector<int> assignedProcessors() {
    std::vector<int> cpus;
    // Start with room for 1024 processors and grow while the kernel refuses.
    for (int count = 1024; count <= (1 << 20); count *= 2) {
        cpu_set_t* set = CPU_ALLOC(count);
        if (set == nullptr) {
            return cpus;
        }
        const std::size_t size = CPU_ALLOC_SIZE(count);
        CPU_ZERO_S(size, set);
        // Pid 0 means the calling thread, so the mask read is that thread's.
        if (sched_getaffinity(0, size, set) == 0) {
            for (int c = 0; c < count; ++c) {
                if (CPU_ISSET_S(c, size, set)) {
                    cpus.push_back(c);
                }
            }
            CPU_FREE(set);
            return cpus;
        }
        // EINVAL is how the kernel reports a mask that is too small. It is read before CPU_FREE,
        // which could change errno; any other error ends the search.
        const bool tooSmall = errno == EINVAL;
        CPU_FREE(set);
        if (!tooSmall) {
            break;
        }
    }
    return cpus;
}

}  // namespace detail

namespace testing {
// A refresh that has already copied the old source finishes with it.
void setFactsSource(std::function<CpuInfo::Facts()> source) {
    std::lock_guard<std::mutex> lock(sourceMutex());
    factsSource() = std::move(source);
}
}  // namespace testing

}  // namespace foundation::core::system
