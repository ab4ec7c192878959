#include <fl/filesystem/operations.hpp>

#include <fl/i18n/convert.hpp>

namespace fl::filesystem {

ustring codecvt_narrow_string_to_ustring::convert(std::string_view narrow) const {
    return fEscape ? i18n::path_to_ustring(narrow) : i18n::utf8_to_utf16(narrow);
}

std::string codecvt_ustring_to_narrow_string::convert(std::u16string_view text) const {
    (void)fSubstitute;  // a lone surrogate no name gives always becomes U+FFFD here
    return i18n::ustring_to_path(text);
}

std::size_t codecvt_ustring_to_narrow_string::convert(char* output, std::size_t capacity,
                                                      std::u16string_view text) const {
    const std::string whole = convert(text);
    std::size_t n = whole.size() < capacity ? whole.size() : capacity;
    // Never end inside a character: back up over continuation bytes.
    if (n < whole.size()) {
        while (n > 0 && (static_cast<unsigned char>(whole[n]) & 0xC0) == 0x80) {
            --n;
        }
    }
    whole.copy(output, n);
    return n;
}

}  // namespace fl::filesystem
