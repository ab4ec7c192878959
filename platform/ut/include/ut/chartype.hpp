#pragma once

#include <cstddef>

#include <platform/api.hpp>

// Character classes of UTF-16 code units used by the text measurers.

// A unit at which a line may break as at a blank: tab, line feed, carriage
// return and space.
KQ_PLATFORM_API bool kqu_isbreakablespace(char16_t unit);
// A letter (any Unicode letter, ideographs included).
KQ_PLATFORM_API bool kqu_isalpha(char16_t unit);
// Whether `unit` occurs among the first `count` units of `text`.
KQ_PLATFORM_API bool utf16_strnchr(const char16_t* text, std::size_t count, char16_t unit);
