#pragma once

// The host's search-path lookup as the file functions reach it. The console
// subsystem's host hook table answers it (svFindFirstFileName,
// svFindFirstFileNameW); until that is joined here, the host (or a test)
// installs the two routes with setFindFirstFileNameFunctions.

#include <string>

#include <services/export.hpp>

namespace services::filesystem {

// Looks `name` up along the host's search path; true when found, with the
// full name written into `found`.
using FindFirstFileNameFn = bool (*)(const std::u16string& name, bool flag, std::u16string& found);

// Installs the lookup behind findFirstFileName (the route through the
// narrow hook: `found` is emptied when nothing is found) and behind
// findFirstFileNameW (the wide hook: `found` is left as it was). Null
// uninstalls. Safe on any thread.
SERVICES_API void setFindFirstFileNameFunctions(FindFirstFileNameFn narrowRoute,
                                                FindFirstFileNameFn wideRoute);

// The two lookups; false when nothing is installed.
bool findFirstFileName(const std::u16string& name, bool flag, std::u16string& found);
bool findFirstFileNameW(const std::u16string& name, bool flag, std::u16string& found);

}  // namespace services::filesystem
