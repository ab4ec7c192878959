#pragma once

#include <cstdint>
#include <memory>

#include <platform/api.hpp>

namespace ovm {

// Options of the process session. The second field is the session kind; a
// kind of 6 is a session whose standard streams must not be forwarded.
struct SessionOptions {
    std::int32_t flags = 0;
    std::int32_t kind = 0;
};

// The process session: present when the process runs a full language
// session. Hosts (and tests) install it; absent by default.
class KQ_PLATFORM_API ProcessSession {
  public:
    explicit ProcessSession(SessionOptions options = {});
    virtual ~ProcessSession();

    const SessionOptions& options() const { return fOptions; }

    // The current process session, or null.
    static std::shared_ptr<ProcessSession> session();
    // Installs (or, with null, removes) the process session.
    static void setSession(std::shared_ptr<ProcessSession> session);

  private:
    SessionOptions fOptions;
};

}  // namespace ovm
