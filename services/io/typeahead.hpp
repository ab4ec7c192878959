#pragma once

#include <cstddef>

#include <services/export.hpp>

// Queues a typed-ahead character; false, and nothing queued, when the buffer
// is full.
SERVICES_API bool ioAddTypeAheadChar(char ch);

namespace services::io::detail {

// The typeahead ring's capacity.
inline constexpr std::size_t kTypeAheadCapacity = 4096;

// Takes the oldest queued character; false when none is queued.
SERVICES_API bool takeTypeAheadChar(char& ch);
// The number of queued characters.
SERVICES_API std::size_t typeAheadCount();
// Drops every queued character.
SERVICES_API void clearTypeAhead();

}  // namespace services::io::detail
