#pragma once

#include <cstddef>

#include <services/io/console/typeahead.hpp>

namespace services::io::detail {

// The typeahead buffer's capacity.
inline constexpr std::size_t kTypeAheadCapacity = 4096;

// Takes the oldest queued character; false when none is queued.
bool takeTypeAheadChar(char& ch);
// The number of queued characters.
std::size_t typeAheadCount();
// Drops every queued character.
void clearTypeAhead();

}  // namespace services::io::detail
