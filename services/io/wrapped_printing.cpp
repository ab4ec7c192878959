#include "services/io/wrapped_printing_detail.hpp"

#include <atomic>

namespace {
// Whether warnings and errors are wrapped to the window width.
std::atomic<bool> gWarningWrapping{true};
}  // namespace

ioWarningWrappingDisablor::ioWarningWrappingDisablor()
    : fSaved(gWarningWrapping.exchange(false, std::memory_order_acq_rel)) {}

ioWarningWrappingDisablor::~ioWarningWrappingDisablor() {
    gWarningWrapping.store(fSaved, std::memory_order_release);
}

namespace services::io::detail {

bool isWarningWrappingEnabled() {
    return gWarningWrapping.load(std::memory_order_acquire);
}

}  // namespace services::io::detail
