#pragma once

#include <memory>
#include <string>

#include <foundation/usm/Detail.hpp>

namespace testsupport {

// A language virtual machine context, active on the constructing thread for
// the object's life.
class ActiveVm {
  public:
    ActiveVm() : fContext(foundation::usm::VmContext::create()), fActive(fContext) {}
    const std::shared_ptr<foundation::usm::VmContext>& context() const { return fContext; }

  private:
    std::shared_ptr<foundation::usm::VmContext> fContext;
    foundation::usm::ScopedContext fActive;
};

// Sets an environment variable for a scope (null value: unset) and restores it.
class ScopedEnv {
  public:
    ScopedEnv(const char* name, const char* value);
    ~ScopedEnv();

  private:
    std::string fName;
    bool fHad;
    std::string fOld;
};

}  // namespace testsupport
