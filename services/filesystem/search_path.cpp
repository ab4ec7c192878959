/*
 * Forwards search path lookups to two functions installed at run time. The release stores pair
 * with the acquire loads, so a thread that sees a function also sees what was written before it
 * was installed.
 */
#include <services/filesystem/search_path.hpp>

#include <atomic>

namespace services::filesystem {

namespace {
std::atomic<FindFirstFileNameFn> gNarrowRoute{nullptr};
std::atomic<FindFirstFileNameFn> gWideRoute{nullptr};
}  // namespace

void setFindFirstFileNameFunctions(FindFirstFileNameFn narrowRoute, FindFirstFileNameFn wideRoute) {
    gNarrowRoute.store(narrowRoute, std::memory_order_release);
    gWideRoute.store(wideRoute, std::memory_order_release);
}

bool findFirstFileName(const std::u16string& name, bool flag, std::u16string& found) {
    const FindFirstFileNameFn f = gNarrowRoute.load(std::memory_order_acquire);
    if (!f) {
        // Without a function the narrow route empties `found`, whereas the wide route below leaves
        // it untouched.
        found.clear();
        return false;
    }
    return f(name, flag, found);
}

bool findFirstFileNameW(const std::u16string& name, bool flag, std::u16string& found) {
    const FindFirstFileNameFn f = gWideRoute.load(std::memory_order_acquire);
    return f ? f(name, flag, found) : false;
}

}  // namespace services::filesystem
