#pragma once

#include <cstdint>

#include <platform/api.hpp>

namespace ovutil::contextmgr {

// The identifier of a runtime: the environment's own (blessed) runtime, or a
// deployed runtime hosted in the same process.
struct OvrID {
    std::uint64_t value = 0;
    friend bool operator==(const OvrID&, const OvrID&) = default;
};

// The environment's own runtime.
inline constexpr OvrID BlessedOvrID{0};

class KQ_PLATFORM_API ContextRegistry {
  public:
    // The runtime of the virtual machine active on the calling thread: the
    // one set for it, else BlessedOvrID; BlessedOvrID too while no virtual
    // machine is active.
    static OvrID getOvrID();
    // Sets the runtime of the virtual machine active on the calling thread
    // (hosts and tests); foundation::usm::NoActiveContextTypeError without one.
    static void setOvrID(OvrID id);
};

}  // namespace ovutil::contextmgr
