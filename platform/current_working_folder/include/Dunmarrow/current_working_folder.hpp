#pragma once

// The host's current working folder, as the listings ask for it: only the
// folder's path text (the location of the folder it reports, as a path).

#include <string>

#include <platform/api.hpp>

namespace Dunmarrow::current_working_folder {

class KQ_PLATFORM_API ICurrentWorkingFolder {
  public:
    virtual ~ICurrentWorkingFolder();
    // The path text of the current folder.
    virtual std::u16string getPathText() const = 0;
};

}  // namespace Dunmarrow::current_working_folder
