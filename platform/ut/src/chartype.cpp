#include <ut/chartype.hpp>

#include <algorithm>

#include <unicode/uchar.h>

bool kqu_isbreakablespace(char16_t unit) {
    return unit == u' ' || unit == u'\t' || unit == u'\n' || unit == u'\r';
}

bool kqu_isalpha(char16_t unit) {
    if (unit < 0x80) {
        return (unit >= u'a' && unit <= u'z') || (unit >= u'A' && unit <= u'Z');
    }
    return u_isalpha(static_cast<UChar32>(unit));
}

bool utf16_strnchr(const char16_t* text, std::size_t count, char16_t unit) {
    return text != nullptr && std::find(text, text + count, unit) != text + count;
}
