#pragma once

#include <cstddef>

#include <platform/api.hpp>

// Character classes of UTF-16 code units used by the text measurers. The
// tests run once per unit of displayed text, so the common cases are inline.

// Whether a unit beyond ASCII is a letter (any Unicode letter, ideographs
// included).
KQ_PLATFORM_API bool kqu_isalpha_nonascii(char16_t unit);

// A unit at which a line may break as at a blank: tab, line feed, carriage
// return and space.
inline bool kqu_isbreakablespace(char16_t unit) {
    return unit == u' ' || unit == u'\t' || unit == u'\n' || unit == u'\r';
}

// A letter (any Unicode letter, ideographs included).
inline bool kqu_isalpha(char16_t unit) {
    if (unit < 0x80) {
        return (unit >= u'a' && unit <= u'z') || (unit >= u'A' && unit <= u'Z');
    }
    return kqu_isalpha_nonascii(unit);
}

// Whether `unit` occurs among the first `count` units of `text`.
KQ_PLATFORM_API bool utf16_strnchr(const char16_t* text, std::size_t count, char16_t unit);
