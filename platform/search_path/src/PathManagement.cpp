/*
 * Hands each folder-change notification to the one observer installed at the time, held in a
 * global guarded by a mutex; with none installed, a notification does nothing.
 */
#include <search_path/PathManagement.hpp>

#include <mutex>
#include <utility>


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

void NotifyUpstreamPathEntriesOfPossibleSpecialSubfolderChanges(
    const foundation::storage::vfs::AbsoluteIRI& folder) {
    testing::observer seen;
    {
        // Copied under the lock but called after its release, so an observer may install another.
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
