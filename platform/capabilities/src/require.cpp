/*
 * Checks a required set against one copy of the client's set and throws at the first gap.
 */
#include <ovutil/capabilities_api/require.hpp>

#include <ovutil/capabilities_api/management.hpp>

namespace ovutil::capabilities_api {

MissingCapabilityError::MissingCapabilityError(const std::string& name)
    : std::runtime_error("The client does not support the capability \"" + name + "\".") {}

void requireCapabilities(const capabilities::CapabilityList& required) {
    const capabilities::CapabilityList held = management::clientCapabilities();
    // Goes in enumeration order: with LocalClient (1) and Debugging (6) both missing, the error
    // names LocalClient.
    for (capabilities::Capability capability : required.getEnabledCapabilitySequence()) {
        if (!held.contains(capability)) {
            throw MissingCapabilityError(capabilities::toString(capability));
        }
    }
}

}  // namespace ovutil::capabilities_api
