/*
 * Picks the default number of cores for computation from the processor's topology, and prints a
 * report of what was detected. Both functions read the processor afresh, so they share no state.
 * The first falls back to utGetNumAllCores() when it has no usable figure, and the second prints a
 * message instead of letting a standard exception out.
 */
#include "services/state/core_topology.hpp"

#include <algorithm>
#include <exception>
#include <iostream>
#include <new>

#include <boost/exception/diagnostic_information.hpp>

#include <foundation/core/system/CpuInfo.hpp>
#include <ut/cores.hpp>

namespace services::threading::detail {

std::size_t defaultCoreCount() {
    foundation::core::system::CpuInfo info;
    std::size_t cores = 0;
    if (info.refresh(std::nothrow) && info.isHyperThreadingEnabled() && info.isTopologyKnown()) {
        const std::size_t logical = info.getNumLogicalCores();
        const std::size_t physical = info.getNumPhysicalCores();
        // The counts are unsigned, so the subtraction below would wrap around if logical were
        // smaller.
        if (logical >= physical) {
            const std::size_t siblings = logical - physical;
            // True only if some cores have no sibling thread. With 16 physical and 24 logical
            // cores there are 8 siblings, so the result is 8, or 4 if the system assigned just 4.
            // With 8 and 16 the test fails and the fallback applies.
            if (physical > siblings) {
                cores = std::min(siblings, info.getNumAssignedLogicalCores());
            }
        }
    }
    // No sibling threads to leave out (or no usable count): every core.
    return cores != 0 ? cores : utGetNumAllCores();
}

void printCoreReport() {
    try {
        foundation::core::system::CpuInfo info;
        info.refresh();
        const std::size_t assigned = info.getNumAssignedLogicalCores();
        std::cout << "ORVANE detected: " << info.getNumPhysicalCores() << " physical cores."
                  << std::endl;
        std::cout << "ORVANE detected: " << info.getNumLogicalCores() << " logical cores."
                  << std::endl;
        std::cout << "ORVANE was assigned: " << assigned << " logical cores by the OS."
                  << std::endl;
        std::cout << "ORVANE is using: "
                  << foundation::core::system::getAvailableConcurrency(info, false)
                  << " logical cores." << std::endl;
        if (info.isHyperThreadingEnabled()) {
            std::cout << "ORVANE is not using all logical cores because hyper-threading is "
                         "enabled."
                      << std::endl;
        }
        // Independent of the test above, so both reasons can be printed.
        if (assigned < info.getNumPhysicalCores()) {
            std::cout << "ORVANE is not using all logical cores because Operating System "
                         "restricted the number of cores to: "
                      << assigned << "." << std::endl;
        }
    } catch (const std::exception& e) {
        std::cout << "ORVANE is not able to retrieve processor information from the Operating "
                     "System:\n"
                  << boost::diagnostic_information(e) << "\n";
    }
}

}  // namespace services::threading::detail
