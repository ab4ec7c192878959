#include "services/io/printutil/compact_text_seam.hpp"

#include <atomic>

namespace services::io::detail {

namespace {
// Constant-initialised, so an installation made by another source's static
// initialiser is never overwritten by this one.
std::atomic<CompactTextAccessorMaker> gMaker{nullptr};
}  // namespace

void installCompactTextAccessorMaker(CompactTextAccessorMaker maker) {
    gMaker.store(maker, std::memory_order_release);
}

std::unique_ptr<::io::CompactTextAccessible> makeCompactTextAccessor(
    const oxArray* value, const ContainerDisplayContract& contract) {
    const CompactTextAccessorMaker maker = gMaker.load(std::memory_order_acquire);
    return maker ? maker(value, contract) : nullptr;
}

}  // namespace services::io::detail
