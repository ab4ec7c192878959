#pragma once

// The slot where the host deposits its Java virtual-machine configuration.

#include <boost/noncopyable.hpp>
#include <boost/shared_ptr.hpp>

#include <services/export.hpp>

namespace services::config {

// Supplied by the host. This library stores and hands out the object and
// never calls its operations (their meaning is the host's).
class SERVICES_API JavaVMConfig : private boost::noncopyable {
  public:
    virtual ~JavaVMConfig();
    virtual void operation1() = 0;
    virtual void operation2() = 0;
    virtual void operation3() = 0;
    virtual void operation4() = 0;
};

// Installs the configuration; std::logic_error "setJVMConfig invoked after
// the JavaVMConfig was already assigned" when one is installed (it stays).
SERVICES_API void setJVMConfig(boost::shared_ptr<JavaVMConfig> config);
// The installed configuration, or an empty pointer.
SERVICES_API boost::shared_ptr<JavaVMConfig> getJVMConfig();
// Removes the configuration; a new one may be installed afterwards. Safe to
// call while other threads call getJVMConfig: what they got stays alive.
SERVICES_API void deleteJVMConfig();

}  // namespace services::config
