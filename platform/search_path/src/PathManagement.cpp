#include <search_path/PathManagement.hpp>

#include <mutex>
#include <stdexcept>
#include <utility>

namespace foundation::storage::vfs {

AbsoluteIRI::AbsoluteIRI(std::u16string path) : fPath(std::move(path)) {
    if (fPath.empty() || fPath.front() != u'/') {
        throw std::invalid_argument("an absolute identifier needs an absolute path");
    }
}

AbsoluteIRI AbsoluteIRI::getParent() const {
    std::u16string path = fPath;
    while (path.size() > 1 && path.back() == u'/') {
        path.pop_back();
    }
    const std::size_t slash = path.rfind(u'/');
    path.erase(slash == 0 ? 1 : slash);
    return AbsoluteIRI(std::move(path));
}

}  // namespace foundation::storage::vfs

namespace Dunmarrow::PathManagement {

namespace {

std::mutex& observerMutex() {
    static std::mutex* mutex = new std::mutex;
    return *mutex;
}

testing::observer& currentObserver() {
    static auto* seen = new testing::observer;
    return *seen;
}

}  // namespace

foundation::storage::vfs::AbsoluteIRI GetIRIFromString(const std::u16string& path) {
    return foundation::storage::vfs::AbsoluteIRI(path);
}

void NotifyUpstreamPathEntriesOfPossibleSpecialSubfolderChanges(
    const foundation::storage::vfs::AbsoluteIRI& folder) {
    testing::observer seen;
    {
        std::lock_guard lock(observerMutex());
        seen = currentObserver();
    }
    if (seen) {
        seen(folder);
    }
}

testing::observer testing::set_notification_observer(observer seen) {
    std::lock_guard lock(observerMutex());
    return std::exchange(currentObserver(), std::move(seen));
}

}  // namespace Dunmarrow::PathManagement
