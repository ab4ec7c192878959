#include "services/io/streams/standalone_mode.hpp"

#include <atomic>

namespace {

// Constant-initialized: null before any static constructor runs.
std::atomic<bool (*)()> gStandaloneMode{nullptr};

}  // namespace

namespace services::io {

bool standaloneMode() {
    bool (*query)() = gStandaloneMode.load(std::memory_order_acquire);
    return query == nullptr || query();
}

void installStandaloneMode(bool (*query)()) {
    gStandaloneMode.store(query, std::memory_order_release);
}

}  // namespace services::io
