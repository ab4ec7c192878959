#pragma once

#include <string_view>

#include <platform/api.hpp>

// Wildcard matching of names: "*" matches any run of characters (none
// included), "?" exactly one; every other character matches itself. An
// empty pattern matches every name. With kUtPatternIgnoreCase, ASCII letters
// match either case. Narrow texts compare byte by byte.
inline constexpr int kUtPatternIgnoreCase = 1;
KQ_PLATFORM_API int utPatternMatch(const char* pattern, const char* name, int flags);
KQ_PLATFORM_API bool utPatternMatch16(std::u16string_view pattern, std::u16string_view name,
                                      int flags);
