#pragma once

#include <platform/api.hpp>

namespace desktop {

// The desktop component's service, found through the running service
// framework. Queries in the order callers ask them.
class KQ_PLATFORM_API Desktop {
  public:
    virtual ~Desktop();
    // Whether the desktop is up and showing its windows.
    virtual bool isDesktopVisible() const = 0;
    // Whether the desktop shows the command window (even with the rest hidden).
    virtual bool isCommandWindowShown() const = 0;
};

}  // namespace desktop
