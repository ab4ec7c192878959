#pragma once

// The store of the connected client's capabilities (one per process).

#include <capabilities/Capability.hpp>
#include <platform/api.hpp>

namespace ovutil::capabilities_api::management {

// Stores `list` as the client's capabilities and returns the set stored
// before (empty at first), in one step: storing the returned set again puts
// the store back as it was.
KQ_PLATFORM_API capabilities::CapabilityList fetchAndStoreClientCapabilities(
    capabilities::CapabilityList list);
// The stored set, read without changing it.
KQ_PLATFORM_API capabilities::CapabilityList getClientCapabilities();

}  // namespace ovutil::capabilities_api::management
