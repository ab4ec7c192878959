/*
 * Keeps three process-wide flags about the front end's output, false at start, written together by
 * one setter and read by one query each. Release stores pair with acquire loads, so callers need
 * no lock.
 */
#include <ovutil/structuredoutput/StructuredOutput.hpp>

#include <atomic>

namespace ovutil::structuredoutput {

namespace {
std::atomic<bool> gDefaultSink{false};
std::atomic<bool> gAdapter{false};
std::atomic<bool> gRichText{false};
}  // namespace

bool isOVOutRedirectedToDefaultSink() {
    return gDefaultSink.load(std::memory_order_acquire);
}

bool isOVMAdapterInUse() {
    return gAdapter.load(std::memory_order_acquire);
}

bool canCmdWinProcessRichText() {
    return gRichText.load(std::memory_order_acquire);
}

// The stores are separate steps: a concurrent reader may see the new first flag beside the old
// others.
void setFrontEndOutput(bool redirectedToDefaultSink, bool adapterInUse, bool richText) {
    gDefaultSink.store(redirectedToDefaultSink, std::memory_order_release);
    gAdapter.store(adapterInUse, std::memory_order_release);
    gRichText.store(richText, std::memory_order_release);
}

}  // namespace ovutil::structuredoutput
