/*
 * Holds two process-wide function pointers, stored with release and loaded with acquire order;
 * each query calls its installed reader or returns a fixed default.
 */
#include "services/io/vocabulary/display_queries.hpp"

#include <atomic>

namespace {

// Constant-initialized: they hold null before any static constructor runs.
std::atomic<bool (*)()> gUseTrueFalse{nullptr};
std::atomic<int (*)()> gStopPrinting{nullptr};

}  // namespace

namespace services::io {

bool displayUseTrueFalse() {
    // Loaded once, so the null test and the call use the same pointer even when another thread
    // installs a reader in between.
    bool (*read)() = gUseTrueFalse.load(std::memory_order_acquire);
    return read != nullptr && read();
}

void installDisplayUseTrueFalse(bool (*read)()) {
    gUseTrueFalse.store(read, std::memory_order_release);
}

int displayStopPrinting() {
    int (*read)() = gStopPrinting.load(std::memory_order_acquire);
    return read != nullptr ? read() : 0;
}

void installDisplayStopPrinting(int (*read)()) {
    gStopPrinting.store(read, std::memory_order_release);
}

}  // namespace services::io
