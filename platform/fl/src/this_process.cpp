/*
 * Asks the system on each call, so a forked child gets its own identifier.
 */
#include <foundation/core/process/this_process.hpp>

#include <unistd.h>

namespace foundation::core::process::this_process {

std::int64_t id() {
    return static_cast<std::int64_t>(::getpid());
}

}  // namespace foundation::core::process::this_process
