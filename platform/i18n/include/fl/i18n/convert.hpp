#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include <platform/api.hpp>

namespace fl::i18n {

// Conversions between UTF-8 (the narrow text of this port) and UTF-16.
// Ill-formed input never throws: each maximal ill-formed subsequence (an
// invalid or truncated UTF-8 sequence, a lone surrogate) becomes one U+FFFD,
// as ICU's converters do. Embedded NULs pass through as ordinary characters.
KQ_PLATFORM_API std::u16string utf8_to_utf16(std::string_view text);
KQ_PLATFORM_API std::string utf16_to_utf8(std::u16string_view text);

// Narrow text to UTF-16 and back; a null C string is the empty text.
inline std::u16string to_ustring(std::string_view text) {
    return utf8_to_utf16(text);
}
inline std::u16string to_ustring(const char* text) {
    return text ? utf8_to_utf16(text) : std::u16string();
}
inline std::string to_string(std::u16string_view text) {
    return utf16_to_utf8(text);
}
inline std::string to_string(const char16_t* text) {
    return text ? utf16_to_utf8(text) : std::string();
}

// File names: the one conversion between this system's narrow names and
// UTF-16 path texts, lossless both ways. Well-formed UTF-8 converts as text;
// each byte that is not part of it becomes the lone surrogate U+DC00 + byte
// (U+DC80 to U+DCFF), which no well-formed text holds, and back. Every
// file-system call converts its names with these.
KQ_PLATFORM_API std::u16string path_to_ustring(std::string_view name);
// The narrow name of a path text. A lone surrogate outside U+DC80 to U+DCFF
// becomes U+FFFD; such a surrogate, or escaped bytes that together make a
// character (path_to_ustring never gives those), set `exact` false: the text
// is no narrow name's, so it names no file here.
KQ_PLATFORM_API std::string ustring_to_path(std::u16string_view text, bool* exact = nullptr);

// The same conversions under the names the UTF-8 callers use.
inline std::u16string utf8_to_ustring(std::string_view text) {
    return utf8_to_utf16(text);
}
inline std::u16string utf8_to_ustring(const char* text) {
    return to_ustring(text);
}
inline std::u16string utf8_to_ustring(const char* bytes, std::size_t length) {
    return bytes ? utf8_to_utf16(std::string_view(bytes, length)) : std::u16string();
}
inline std::string ustring_to_utf8(std::u16string_view text) {
    return utf16_to_utf8(text);
}
inline std::string ustring_to_utf8(const char16_t* text) {
    return to_string(text);
}

// Comparison without regard to case, by ICU's full default case folding
// ("STRASSE" equals "straße"); the folded texts are ordered by UTF-16 code
// unit. Result < 0, 0 or > 0. Narrow texts are read as UTF-8.
KQ_PLATFORM_API int compare_no_case(std::u16string_view a, std::u16string_view b);
KQ_PLATFORM_API int compare_no_case(std::string_view a, std::string_view b);
inline bool equals_no_case(std::u16string_view a, std::u16string_view b) {
    return compare_no_case(a, b) == 0;
}
inline bool equals_no_case(std::string_view a, std::string_view b) {
    return compare_no_case(a, b) == 0;
}

// Case mappings of detail::transform.
enum transform_mode { to_lower = 0, to_upper = 1 };

namespace detail {
// Maps the UTF-16 text by Unicode's full default case mapping (root locale)
// into `output` (at most `capacity` units, NUL-terminated when room is left)
// and returns the number of units the whole result needs: when that exceeds
// `capacity`, the output is incomplete and the call is repeated with a
// buffer of that size.
KQ_PLATFORM_API std::size_t transform(char16_t* output, std::size_t capacity,
                                      std::u16string_view input, transform_mode mode);
}  // namespace detail

// The whole text mapped (detail::transform into a text of the right size).
KQ_PLATFORM_API std::u16string transform(std::u16string_view input, transform_mode mode);

// The environment variable of that name as UTF-16 text, read afresh at each
// call; std::nullopt when the variable is unset (one set to the empty text
// gives an empty string). A name that is empty, holds '=' or NUL, or is not
// well-formed UTF-16 names no variable.
KQ_PLATFORM_API std::optional<std::u16string> getenv(std::u16string_view name);

}  // namespace fl::i18n
