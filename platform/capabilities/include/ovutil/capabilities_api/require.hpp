#pragma once

// Checks that the connected client can do what a caller is about to need.

#include <stdexcept>
#include <string>

#include <capabilities/Capability.hpp>
#include <platform/api.hpp>

namespace ovutil::capabilities_api {

// What requireCapabilities throws: names the first capability missing.
class KQ_PLATFORM_API MissingCapabilityError : public std::runtime_error {
  public:
    explicit MissingCapabilityError(const std::string& name);
};

// Returns when the client's stored set holds every capability of `required`;
// otherwise throws MissingCapabilityError and changes nothing.
KQ_PLATFORM_API void requireCapabilities(const capabilities::CapabilityList& required);

}  // namespace ovutil::capabilities_api
