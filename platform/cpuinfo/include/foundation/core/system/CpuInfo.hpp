#pragma once

// Processor facts: the CPU identification words and the core counts the
// kernel reports (topology under /sys, affinity of the process).

#include <cstdint>
#include <functional>
#include <new>
#include <string>
#include <utility>
#include <vector>

#include <platform/api.hpp>

namespace foundation::core::system {

namespace x86_64 {

// What the CPU identification instruction says about the processor.
class KQ_PLATFORM_API InstructionSet {
  public:
    InstructionSet() = default;
    InstructionSet(std::uint32_t signature, std::string vendor, bool htt)
        : fSignature(signature), fVendor(std::move(vendor)), fHtt(htt) {}

    // EAX of leaf 1: stepping, model, family and their extended fields.
    std::uint32_t getSignature() const { return fSignature; }
    // The vendor text of leaf 0, such as "GenuineIntel"; empty before a refresh.
    const std::string& getVendor() const { return fVendor; }
    // EDX bit 28 of leaf 1: the package can run several logical processors.
    bool hasHyperThreading() const { return fHtt; }

    // Runs the instruction; false (and nothing changed) where it is missing.
    bool load() noexcept;

  private:
    std::uint32_t fSignature = 0;
    std::string fVendor;
    bool fHtt = false;
};

}  // namespace x86_64

class KQ_PLATFORM_API CpuInfo {
  public:
    // Everything a refresh finds.
    struct Facts {
        x86_64::InstructionSet instructionSet;
        std::size_t physicalCores = 0;          // distinct cores of the online processors
        std::size_t logicalCores = 0;           // online logical processors
        std::size_t assignedLogicalCores = 0;   // logical processors the process may run on
        std::size_t assignedPhysicalCores = 0;  // distinct cores among those
        bool smtActive = false;                 // the kernel runs sibling threads of a core
        bool topologyKnown = false;             // cores come from the kernel's per-core topology
    };

    CpuInfo() = default;
    explicit CpuInfo(x86_64::InstructionSet instructionSet);

    // Reads the processor and the kernel afresh. Throws std::runtime_error
    // when the counts cannot be read; the object is unchanged then.
    void refresh();
    // The same without throwing: false when it failed (object unchanged).
    bool refresh(const std::nothrow_t&) noexcept;

    const x86_64::InstructionSet& getInstructionSet() const { return fFacts.instructionSet; }
    std::uint32_t getSignature() const { return fFacts.instructionSet.getSignature(); }
    const std::string& getVendor() const { return fFacts.instructionSet.getVendor(); }

    std::size_t getNumPhysicalCores() const { return fFacts.physicalCores; }
    std::size_t getNumLogicalCores() const { return fFacts.logicalCores; }
    std::size_t getNumAssignedLogicalCores() const { return fFacts.assignedLogicalCores; }
    std::size_t getNumAssignedPhysicalCores() const { return fFacts.assignedPhysicalCores; }

    // The hyper-threading flag: the processor reports it and the kernel has
    // simultaneous multithreading switched on.
    bool isHyperThreadingEnabled() const {
        return fFacts.instructionSet.hasHyperThreading() && fFacts.smtActive;
    }
    // The further flag: the core counts come from the kernel's per-core
    // topology (without it every processor counts as a core of its own).
    bool isTopologyKnown() const { return fFacts.topologyKnown; }

    const Facts& facts() const { return fFacts; }

  private:
    Facts fFacts;
};

// The number of threads that can run at once: the assigned logical
// processors with `countSiblingThreads`, else the assigned physical cores.
// At least 1.
KQ_PLATFORM_API std::size_t getAvailableConcurrency(const CpuInfo& info, bool countSiblingThreads);

namespace detail {
// Reads the counts from a folder laid out as /sys/devices/system/cpu, for the
// given assigned processors (their numbers). Throws std::runtime_error when
// the folder lists no online processor.
KQ_PLATFORM_API CpuInfo::Facts readTopology(const std::string& cpuFolder,
                                            const std::vector<int>& assigned);
// The processors the calling process may run on; empty when unknown.
KQ_PLATFORM_API std::vector<int> assignedProcessors();
}  // namespace detail

namespace testing {
// Makes every refresh from now on take its facts from `source` (which may
// throw); an empty function restores the real readings.
KQ_PLATFORM_API void setFactsSource(std::function<CpuInfo::Facts()> source);
}  // namespace testing

}  // namespace foundation::core::system
