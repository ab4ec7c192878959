#pragma once

#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "foundation/log/diagnostic_logger.hpp"

namespace foundation::log::detail {

// Every channel ever named, by name. The registry is created on first use and
// never destroyed: loggers are made from static constructors of other
// libraries and may be used until the process ends.
// One item of the logging specification: the channels whose names match
// the pattern get the mask.
struct channel_rule {
    std::string pattern;
    int mask = 0;
};

struct channel_registry {
    std::mutex mutex;
    std::map<std::string, std::unique_ptr<channel_state>, std::less<>> channels;
    int default_mask = 0;             // guarded by mutex
    std::vector<channel_rule> rules;  // guarded by mutex; the last match wins

    static channel_registry& instance();

    // The channel of that name, created (with the inherited mask) when new.
    // The caller holds the lock.
    channel_state& find_or_create(const std::string& name);

    // The mask of a channel without a mask of its own: that of the last rule
    // matching its name, else the default mask. The caller holds the lock.
    int inherited_mask(std::string_view name) const;
};

// Whether the name matches the pattern: '*' any run of characters, '?' one.
bool glob_match(std::string_view pattern, std::string_view name) noexcept;

// The name of a single known event type, or null.
const char* event_type_name(int type) noexcept;

}  // namespace foundation::log::detail
