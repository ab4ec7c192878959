#pragma once

// Path texts of the platform's file-system library. Every text is UTF-16.
//
// Two styles: the native style of this build (POSIX: "/" separates, no
// drives, "/" is the only root) and the Windows style ("\" and "/" separate,
// drive letters, "\\?\" long-path and "\\server" network prefixes, reserved
// device names). A thread works in the native style unless a
// path_style_context selects another one for it.

#include <cstddef>
#include <string>
#include <string_view>

#include <platform/api.hpp>

namespace fl::filesystem {

using ustring = std::u16string;

enum class path_style { posix, windows };

// The calling thread's style (the native one unless a context is alive).
KQ_PLATFORM_API path_style current_style() noexcept;
inline bool windows_style() noexcept {
    return current_style() == path_style::windows;
}

// Selects a style for the calling thread while it lives.
class KQ_PLATFORM_API path_style_context {
  public:
    explicit path_style_context(path_style style);
    ~path_style_context();
    path_style_context(const path_style_context&) = delete;
    path_style_context& operator=(const path_style_context&) = delete;

  private:
    path_style fPrevious;
};

namespace upath_constant {

// A constant whose text depends on the calling thread's style.
class style_constant {
  public:
    constexpr style_constant(const char16_t* posix, const char16_t* windows)
        : fPosix(posix), fWindows(windows) {}
    std::u16string_view view() const noexcept { return windows_style() ? fWindows : fPosix; }
    char16_t front() const noexcept { return view().front(); }
    ustring str() const { return ustring(view()); }
    operator std::u16string_view() const noexcept { return view(); }

  private:
    const char16_t* fPosix;
    const char16_t* fWindows;
};

// The native separator ("/", in the Windows style "\"), the generic one
// ("/") and the wildcard ("*").
inline constexpr style_constant PATHNAME_SEPARATOR{u"/", u"\\"};
inline constexpr style_constant GENERIC_PATHNAME_SEPARATOR{u"/", u"/"};
inline constexpr style_constant WILD_CARD{u"*", u"*"};

}  // namespace upath_constant

namespace detail {

// Whether the character separates components in the current style.
KQ_PLATFORM_API bool is_separator(char16_t c) noexcept;
// Length of the root name: "C:", "\\?\C:", "\\server" in the Windows style;
// always 0 in the POSIX style.
KQ_PLATFORM_API std::size_t root_name_length(std::u16string_view text) noexcept;
// Whether the text begins with the long-path prefix "\\?\" (Windows style
// only; such a name is ordinary text in the POSIX style).
KQ_PLATFORM_API bool has_long_path_prefix(std::u16string_view text) noexcept;

// The text in native form: in the Windows style slashes become backslashes
// (long-path names are left as they are); the POSIX form is the text itself.
// With `native` false the text is returned unchanged.
KQ_PLATFORM_API ustring make_native_form(const ustring& text, bool native);
// Appends `part` with one separator between the two.
KQ_PLATFORM_API void concatenate_pathname(ustring& text, const ustring& part, bool native);
// The last component ("" when the text ends in a separator or is a root).
KQ_PLATFORM_API ustring extract_filename(const ustring& text);
// The text without its last component; a root keeps its separator
// ("C:\a" gives "C:\", "/a" gives "/").
KQ_PLATFORM_API ustring extract_parent_path(const ustring& text);
// The last component without its extension.
KQ_PLATFORM_API ustring extract_stem(const ustring& text);
// The extension of the last component with its dot (".txt"); "" when none.
// A leading dot (".profile") starts no extension; "." and ".." have none.
KQ_PLATFORM_API ustring extract_extension(const ustring& text);
// Drops the last component with the separator before it: "C:\a" gives "C:",
// "a\b" gives "a", "a" gives "". POSIX keeps its root: "/a" gives "/".
KQ_PLATFORM_API void remove_filename(ustring& text);
// Whether the text is absolute: "/x" (POSIX); "C:\x", "\\server\x",
// "\\?\x" (Windows; "C:x" and "\x" are not).
KQ_PLATFORM_API bool is_absolute(const ustring& text);

}  // namespace detail

// A path text with its native-form flag.
class KQ_PLATFORM_API basic_path {
  public:
    basic_path() = default;
    // An empty text gives an empty path; any other is kept in native form
    // when `native` is set.
    basic_path(const ustring& text, bool native);

    const ustring& string() const noexcept { return fText; }
    bool native() const noexcept { return fNative; }
    bool empty() const noexcept { return fText.empty(); }
    // Appends a part with one separator; an empty part changes nothing.
    basic_path& operator/=(const ustring& part);
    // remove_filename on the text.
    basic_path& remove_filename();

  private:
    ustring fText;
    bool fNative = false;
};

}  // namespace fl::filesystem
