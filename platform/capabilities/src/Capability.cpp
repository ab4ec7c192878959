/*
 * Maps capabilities to names and to bits by one index, the enumerator's value, and keeps one
 * process-wide set behind a mutex. Adding and naming share a range check that throws, while a
 * membership test answers false for a value out of range. Sets leave the store by value, so a
 * caller's copy doesn't follow later stores.
 */
#include <capabilities/Capability.hpp>

#include <mutex>
#include <stdexcept>

#include <ovutil/capabilities_api/management.hpp>

namespace capabilities {

namespace {

// Indexed by the enumerator's value, so the order must match the enumeration.
constexpr const char* kNames[kCapabilityCount] = {
    "InteractiveCommandLine",
    "LocalClient",
    "ModalDialogs",
    "NativeWindows",
    "WebWindows",
    "Hyperlinks",
    "Debugging",
};

int indexOf(Capability capability) {
    const int index = static_cast<int>(capability);
    if (index < 0 || index >= kCapabilityCount) {
        throw std::invalid_argument("not a capability: " + std::to_string(index));
    }
    return index;
}

}  // namespace

Capability fromString(std::string_view name) {
    for (int i = 0; i < kCapabilityCount; ++i) {
        if (name == kNames[i]) {
            return static_cast<Capability>(i);
        }
    }
    throw std::invalid_argument("unknown capability \"" + std::string(name) + "\"");
}

std::string toString(Capability capability) {
    return kNames[indexOf(capability)];
}

CapabilityList& CapabilityList::operator|=(const Capability& capability) {
    fBits |= 1u << indexOf(capability);
    return *this;
}

bool CapabilityList::contains(Capability capability) const {
    const int index = static_cast<int>(capability);
    // The range is tested before the shift, since shifting by a negative or too large index is
    // undefined.
    return index >= 0 && index < kCapabilityCount && (fBits & (1u << index)) != 0;
}

}  // namespace capabilities

namespace ovutil::capabilities_api::management {

namespace {
std::mutex gMutex;
capabilities::CapabilityList gStored;
}  // namespace

capabilities::CapabilityList fetchAndStoreClientCapabilities(capabilities::CapabilityList list) {
    std::lock_guard lock(gMutex);
    // Read and write share one lock, so no other store can slip in between.
    capabilities::CapabilityList previous = gStored;
    gStored = list;
    return previous;
}

capabilities::CapabilityList getClientCapabilities() {
    std::lock_guard lock(gMutex);
    return gStored;
}

}  // namespace ovutil::capabilities_api::management
