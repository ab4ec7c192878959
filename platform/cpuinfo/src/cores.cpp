#include <ut/cores.hpp>

#include <algorithm>
#include <new>
#include <thread>

#include <foundation/core/system/CpuInfo.hpp>

std::size_t utGetNumAllCores() {
    using foundation::core::system::CpuInfo;
    CpuInfo info;
    if (info.refresh(std::nothrow)) {
        return std::max<std::size_t>(info.getNumAssignedPhysicalCores(), 1);
    }
    // No topology: every processor the process may run on counts as a core.
    const std::size_t assigned = foundation::core::system::detail::assignedProcessors().size();
    if (assigned > 0) {
        return assigned;
    }
    return std::max<unsigned>(std::thread::hardware_concurrency(), 1);
}
