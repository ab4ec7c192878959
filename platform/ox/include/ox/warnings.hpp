#pragma once

// Warnings issued through the array library. Displaying a warning is the
// interpreter's business; this layer records what was issued, so that the
// last warning and its identifier can be asked for.

#include <cstddef>
#include <string>
#include <vector>

#include <platform/api.hpp>

// Issues a warning with an identifier ("ORVANE:component:key") and its
// message text (UTF-8). Null texts are taken as empty.
KQ_PLATFORM_API void oxWarningMsgId(const char* identifier, const char* message);

namespace matrix::detail {

struct WarningRecord {
    std::string id;
    std::string message;
};
// The warnings issued, oldest first; only the most recent kWarningLogCapacity
// are kept. Safe to call from any thread.
inline constexpr std::size_t kWarningLogCapacity = 256;
KQ_PLATFORM_API std::vector<WarningRecord> warning_records();
KQ_PLATFORM_API void clear_warning_records();

}  // namespace matrix::detail
