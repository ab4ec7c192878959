/*
 * Classifies UTF-16 units one at a time through ICU, so a surrogate half is no letter.
 */
#include <ut/chartype.hpp>

#include <algorithm>

#include <unicode/uchar.h>

bool kqu_isalpha_nonascii(char16_t unit) {
    return u_isalpha(static_cast<UChar32>(unit));
}

bool utf16_strnchr(const char16_t* text, std::size_t count, char16_t unit) {
    return text != nullptr && std::find(text, text + count, unit) != text + count;
}
