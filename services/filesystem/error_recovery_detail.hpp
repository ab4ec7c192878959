#pragma once

#include <functional>
#include <string>
#include <vector>

namespace filesystemSharedFcns::detail {

// The folder history as the settings hold it; empty when unreadable.
std::vector<std::u16string> getDirectoryHistory();
// The body of the background search.
std::vector<std::u16string> searchDirectoryHistory(const std::u16string& item,
                                                   const std::vector<std::u16string>& extensions,
                                                   bool exactName,
                                                   const std::function<bool()>& cancelled);
// The names in the candidate's folder that match its name.
std::vector<std::u16string> findMatchingEntries(const std::u16string& candidate, bool exactName,
                                                const std::function<bool()>& cancelled);
// How many given-up searches are kept (not yet seen finished).
std::size_t abandonedSearchCount();

}  // namespace filesystemSharedFcns::detail
