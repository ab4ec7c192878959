#pragma once

#include <map>
#include <memory>
#include <mutex>
#include <string>

#include "foundation/log/diagnostic_logger.hpp"

namespace foundation::log::detail {

// Every channel ever named, by name. The registry is created on first use and
// never destroyed: loggers are made from static constructors of other
// libraries and may be used until the process ends.
struct channel_registry {
    std::mutex mutex;
    std::map<std::string, std::unique_ptr<channel_state>, std::less<>> channels;
    int default_mask = 0;  // guarded by mutex

    static channel_registry& instance();

    // The channel of that name, created (with the default mask) when new.
    // The caller holds the lock.
    channel_state& find_or_create(const std::string& name);
};

}  // namespace foundation::log::detail
