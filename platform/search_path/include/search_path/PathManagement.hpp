#pragma once

#include <functional>
#include <string>

#include <foundation/storage/vfs.hpp>
#include <platform/api.hpp>

namespace Dunmarrow::PathManagement {

// GetIRIFromString (the identifier of a path) comes with the virtual file
// system.

// Tells the search-path service that what the folder holds may have changed
// (its special subfolders may have come or gone).
KQ_PLATFORM_API void NotifyUpstreamPathEntriesOfPossibleSpecialSubfolderChanges(
    const foundation::storage::vfs::AbsoluteIRI& folder);

namespace testing {
// Sees every notification (an empty function: none); returns the previous.
using observer = std::function<void(const foundation::storage::vfs::AbsoluteIRI&)>;
KQ_PLATFORM_API observer set_notification_observer(observer seen);
}  // namespace testing

}  // namespace Dunmarrow::PathManagement
