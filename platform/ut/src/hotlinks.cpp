/*
 * Keeps one process-wide atomic flag that both queries read, so any thread may switch or ask.
 */
#include <ut/hotlinks.hpp>

#include <atomic>

namespace {
std::atomic<bool> gHotLinks{false};
}  // namespace

bool utPrintfIsHot() {
    return gHotLinks.load(std::memory_order_acquire);
}

bool utGetHotLinks() {
    return gHotLinks.load(std::memory_order_acquire);
}

void utSetHotLinks(bool on) {
    gHotLinks.store(on, std::memory_order_release);
}
