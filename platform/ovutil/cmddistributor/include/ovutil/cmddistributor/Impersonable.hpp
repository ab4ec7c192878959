#pragma once

#include <platform/api.hpp>

namespace ovutil::cmddistributor {

// Something that can run the interpreter's work as another party: the
// platform object behind a virtual machine's impersonation.
class KQ_PLATFORM_API Impersonable {
  public:
    // Starts acting as the impersonated party.
    virtual void impersonate() = 0;
    // Goes back to acting as itself.
    virtual void revert() = 0;
    virtual ~Impersonable();
};

}  // namespace ovutil::cmddistributor
