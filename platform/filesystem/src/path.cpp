/*
 * Splits, joins and classifies path texts under a path style that each thread holds for itself,
 * POSIX until changed. The style decides which characters separate and whether a root name such as
 * "C:" exists. root_name_length finds where the root name ends, last_separator searches only
 * behind it, and the extract functions cut at these two positions. basic_path keeps a text with
 * its native flag and passes both to the detail functions, which work on text alone and never look
 * at the disk.
 */
#include <fl/filesystem/path.hpp>

namespace fl::filesystem {

namespace {

thread_local path_style tStyle = path_style::posix;

bool is_letter(char16_t c) {
    return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z');
}

// Position of the last separator after the root name; npos when none.
std::size_t last_separator(std::u16string_view text) {
    const std::size_t root = detail::root_name_length(text);
    // Counting i one above the position keeps the unsigned index from wrapping when root is 0.
    for (std::size_t i = text.size(); i > root; --i) {
        if (detail::is_separator(text[i - 1])) {
            return i - 1;
        }
    }
    return std::u16string_view::npos;
}

}  // namespace

path_style current_style() noexcept {
    return tStyle;
}

// Contexts must end in reverse order of creation, on the thread that made them, since each puts
// back the style it found.
path_style_context::path_style_context(path_style style) : fPrevious(tStyle) {
    tStyle = style;
}

path_style_context::~path_style_context() {
    tStyle = fPrevious;
}

namespace detail {

bool is_separator(char16_t c) noexcept {
    return c == u'/' || (c == u'\\' && windows_style());
}

bool has_long_path_prefix(std::u16string_view text) noexcept {
    return windows_style() && text.substr(0, 4) == u"\\\\?\\";
}

std::size_t root_name_length(std::u16string_view text) noexcept {
    if (!windows_style()) {
        return 0;
    }
    // Tested before the server case, because these prefixes also begin with two separators and "?"
    // would pass for a server name. "\\?\C:\a" gives 6, "\\?\x" gives 4.
    if (has_long_path_prefix(text) || text.substr(0, 4) == u"\\\\.\\") {
        return (text.size() >= 6 && is_letter(text[4]) && text[5] == u':') ? 6 : 4;
    }
    if (text.size() >= 2 && is_separator(text[0]) && is_separator(text[1])) {
        // "\\server": up to the separator after the server name.
        for (std::size_t i = 2; i < text.size(); ++i) {
            // For "\\server\share" this is 8, so the share does not belong to the root name.
            if (is_separator(text[i])) {
                return i;
            }
        }
        return text.size();
    }
    if (text.size() >= 2 && is_letter(text[0]) && text[1] == u':') {
        return 2;
    }
    return 0;
}

ustring make_native_form(const ustring& text, bool native) {
    // After the long path prefix Windows takes the text literally, so its slashes must not be
    // changed.
    if (!native || !windows_style() || has_long_path_prefix(text)) {
        return text;
    }
    ustring out = text;
    for (char16_t& c : out) {
        if (c == u'/') {
            c = u'\\';
        }
    }
    return out;
}

void concatenate_pathname(ustring& text, const ustring& part, bool native) {
    if (part.empty()) {
        return;
    }
    const ustring p = make_native_form(part, native);
    if (text.empty()) {
        text = p;
        return;
    }
    // A drive alone counts as ended: "C:" plus "a" becomes "C:a", still relative, where an added
    // separator would make it absolute.
    const bool textEnds = is_separator(text.back()) ||
                          (windows_style() && text.size() == 2 && root_name_length(text) == 2);
    const bool partStarts = is_separator(p.front());
    if (textEnds && partStarts) {
        // One of the two separators is dropped: "a/" plus "/b" gives "a/b".
        text.append(p, 1);
    } else if (!textEnds && !partStarts) {
        text += upath_constant::PATHNAME_SEPARATOR.view();
        text += p;
    } else {
        text += p;
    }
}

ustring extract_filename(const ustring& text) {
    const std::size_t sep = last_separator(text);
    if (sep != ustring::npos) {
        return text.substr(sep + 1);
    }
    // Without a separator a drive must still be cut off: "C:a" gives "a".
    return text.substr(root_name_length(text));
}

ustring extract_parent_path(const ustring& text) {
    const std::size_t root = root_name_length(text);
    const std::size_t sep = last_separator(text);
    if (sep == ustring::npos) {
        return text.substr(0, root);
    }
    // The root folder's own separator stays.
    return text.substr(0, sep == root ? sep + 1 : sep);
}

ustring extract_extension(const ustring& text) {
    const ustring name = extract_filename(text);
    if (name == u"." || name == u"..") {
        return {};
    }
    const std::size_t dot = name.rfind(u'.');
    // A leading dot marks a hidden name, not an extension: ".profile" has none, while "a.tar.gz"
    // gives ".gz".
    if (dot == ustring::npos || dot == 0) {
        return {};
    }
    return name.substr(dot);
}

ustring extract_stem(const ustring& text) {
    const ustring name = extract_filename(text);
    const ustring ext = extract_extension(text);
    // Stem and extension always join to the filename again, as with "a.tar" and ".gz".
    return name.substr(0, name.size() - ext.size());
}

void remove_filename(ustring& text) {
    const std::size_t sep = last_separator(text);
    if (sep == ustring::npos) {
        text.erase(root_name_length(text));
    } else if (sep == 0 && !windows_style()) {
        // POSIX has no root name: "/" itself is the root and stays.
        text.erase(1);
    } else {
        text.erase(sep);
    }
}

bool is_absolute(const ustring& text) {
    if (!windows_style()) {
        return !text.empty() && text.front() == u'/';
    }
    const std::size_t root = root_name_length(text);
    if (root == 0) {
        return false;
    }
    // A drive needs a separator behind it: "C:\a" is absolute, "C:a" depends on the drive's
    // current folder.
    if (root == 2 && text[1] == u':') {
        return text.size() > 2 && is_separator(text[2]);
    }
    return true;  // "\\?\...", "\\.\...", "\\server..."
}

}  // namespace detail

basic_path::basic_path(const ustring& text, bool native) : fNative(native) {
    if (!text.empty()) {
        fText = detail::make_native_form(text, native);
    }
}

basic_path& basic_path::operator/=(const ustring& part) {
    detail::concatenate_pathname(fText, part, fNative);
    return *this;
}

basic_path& basic_path::remove_filename() {
    detail::remove_filename(fText);
    return *this;
}

}  // namespace fl::filesystem
