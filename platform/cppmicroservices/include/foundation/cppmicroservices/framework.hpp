#pragma once

// The process's running service framework.

#include <memory>

#include <cppmicroservices/Framework.hpp>
#include <platform/api.hpp>

namespace foundation::cppmicroservices {

// The running framework, or null when none runs.
KQ_PLATFORM_API std::shared_ptr<::cppmicroservices::Framework> getFramework();
// Starts the framework unless it runs; returns it (hosts and tests).
KQ_PLATFORM_API std::shared_ptr<::cppmicroservices::Framework> startFramework();
// Stops it: getFramework gives null afterwards; holders keep what they hold.
KQ_PLATFORM_API void stopFramework();

}  // namespace foundation::cppmicroservices
