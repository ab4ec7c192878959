/*
 * Path work on text, shared by the file functions: removing dot components, making names absolute,
 * splitting a narrow path and asking what kind of thing a name is. Most of the UTF-16 editing
 * functions change their argument in place. relativeToAbsolute ties several of them together and
 * depends on their order. The questions about kind and existence answer false when the system call
 * fails, whereas errorIfIllegal, expandRootSymbols and ioFullFileName raise errors.
 */
#include <services/filesystem/filesystemSharedFcns.hpp>

#include <cstdint>
#include <cstring>

#include <boost/numeric/conversion/cast.hpp>

#include <fl/filesystem/operations.hpp>
#include <fl/filesystem/path.hpp>
#include <fl/i18n/convert.hpp>

#include "services/common/user_error.hpp"
#include "services/filesystem/full_file_name.hpp"
#include "services/filesystem/file_errors_internal.hpp"
#include <services/filesystem/reserved_names.hpp>

namespace fs = fl::filesystem;
namespace sep = fl::filesystem::upath_constant;

namespace filesystemSharedFcns {

namespace {

// Removes every `dots` component ("." or ".."; for ".." with the component
// before it). The text in front of a removed component comes back in native
// form; a result that is a bare drive ("C:") gets its separator back.
std::u16string handleDots(const std::u16string& text, const std::u16string& dots) {
    const bool dotDot = dots == u"..";
    const char16_t native = sep::PATHNAME_SEPARATOR.front();
    std::u16string result = text;
    std::size_t searchFrom = 0;
    for (;;) {
        const std::size_t at = result.find(dots, searchFrom);
        if (at == std::u16string::npos) {
            if (fs::windows_style() && !result.empty() && result.back() == u':') {
                result += sep::PATHNAME_SEPARATOR.view();
            }
            return result;
        }
        const std::size_t end = result.find(native, at);
        fs::basic_path path(result.substr(0, end), true);
        // The search finds the dots anywhere, so the whole component around the hit is compared.
        // In "/a/b..c" the hit lies in "b..c", which is not "..", and the search moves on.
        if (fs::detail::extract_filename(path.string()) != dots) {
            // Inside a longer component ("..." or "a..b").
            searchFrom = at + 1;
            continue;
        }
        std::u16string rest = end == std::u16string::npos ? std::u16string() : result.substr(end);
        // For ".." the first removal takes the component before it into reach of the second one
        // below. "/a/b/../c" is cut after "..", loses ".." and "b", and with the rest "/c" becomes
        // "/a/c".
        if (dotDot) {
            path.remove_filename();
        }
        path.remove_filename();
        // A kept root ("/") does not take the rest's separator twice.
        if (!path.empty() && !rest.empty() && isPathSeparator(path.string().back())) {
            rest.erase(0, 1);
        }
        result = path.string() + rest;
    }
}

template <class Question>
bool kindOf(const std::u16string& text, Question question) {
    try {
        // symlink_status describes a link itself and not its target, so for a link to a folder
        // isDir answers false and isSymlink true.
        return question(fs::symlink_status(text));
    } catch (...) {
        return false;
    }
}

}  // namespace

bool containsDotOrDotDotExpression(const std::u16string& text) {
    // The two searches find dot components inside the text and endsInDotOrDotDot finds one at its
    // end. "/a/../b" and "/a/.." give true, while "/a..b/c" gives false because its dots are part
    // of a longer name.
    return text.find(u"/../") != std::u16string::npos ||
           text.find(u"/./") != std::u16string::npos || endsInDotOrDotDot(text);
}

bool endsInDotOrDotDot(const std::u16string& text) {
    const fs::basic_path path(text, true);
    const std::u16string name = fs::detail::extract_filename(path.string());
    return name == u"." || name == u"..";
}

void handleDotDots(std::u16string& text) {
    text = handleDots(text, u"..");
}

void handleSingleDots(std::u16string& text) {
    text = handleDots(text, u".");
}

void relativeToAbsolute(std::u16string& text) {
    // Slashes go first, because the network test below looks for two backslashes: "//server/x" is
    // recognised only after it has become "\\server\x".
    replaceSlashesOnWindows(text);
    const bool network = startsWithSlashSlashOnWindows(text);
    const fs::basic_path path(text, true);
    if (!network) {
        if (fs::detail::is_absolute(path.string())) {
            text = path.string();
            // Single dots must go before double ones. In "/a/./../b" the ".." would otherwise take
            // "." as the component before it and leave "/a/b", while this order gives "/a/../b"
            // and then "/b".
            handleSingleDots(text);
            handleDotDots(text);
        } else {
            resolveCanonicalIfExistsElseAbsolute(text);
        }
        return;
    }
    // Network and long-path names: no dots handled, no canonical form.
    if (!fs::detail::is_absolute(path.string())) {
        text = fs::absolute(path, fs::basic_path()).string();
    }
    trimTrailingSlash(text);
}

void resolveCanonicalIfExistsElseAbsolute(std::u16string& text) {
    try {
        text = exists(text) ? fs::canonical(text, u"") : fs::absolute(text, u"");
    } catch (...) {
        // Neither form could be made: the text stays.
    }
}

// Acts on Windows names with a colon. The last colon decides: "C:x" has it at index 1 and is made
// absolute, while "ab:c" or "C:a:b" has it further on and raises CannotOpenFile.
void expandRootSymbols(std::u16string& text) {
    if (!fs::windows_style() || startsWithSlashSlashOnWindows(text)) {
        return;
    }
    const std::size_t colon = text.rfind(u':');
    if (colon == std::u16string::npos) {
        return;
    }
    if (colon == 1) {
        text = fs::absolute(text, u"");
        return;
    }
    services::detail::throwUserError(ORVANE::services::CannotOpenFile(text));
}

// Where the native separator is the slash itself, the replacement changes nothing, so callers need
// no platform test.
void replaceSlashesOnWindows(std::u16string& text) {
    const char16_t native = sep::PATHNAME_SEPARATOR.front();
    for (char16_t& c : text) {
        if (c == u'/') {
            c = native;
        }
    }
}

// Takes off one separator at most, so "/a//" becomes "/a/", and a text that is a single separator
// stays.
void trimTrailingSlash(std::u16string& text) {
    if (text.size() <= 1 || !isPathSeparator(text.back())) {
        return;
    }
    if (fs::windows_style() && text.size() == 3 && text[1] == u':') {
        return;  // "C:\" is a drive's root
    }
    text.pop_back();
}

bool startsWithSlashSlashOnWindows(const std::u16string& text) {
    return fs::windows_style() && text.size() >= 2 && text[0] == u'\\' && text[1] == u'\\';
}

bool isPathSeparator(const char16_t& c) {
    return c == sep::PATHNAME_SEPARATOR.front() || c == sep::GENERIC_PATHNAME_SEPARATOR.front();
}

bool isDir(const std::u16string& text) {
    return kindOf(text, [](const fs::file_status& s) { return s.is_directory(); });
}

bool isRegular(const std::u16string& text) {
    return kindOf(text, [](const fs::file_status& s) { return s.is_regular(); });
}

bool isSymlink(const std::u16string& text) {
    return kindOf(text, [](const fs::file_status& s) { return s.is_symlink(); });
}

bool exists(const std::u16string& text) {
    try {
        return fs::exists(text);
    } catch (...) {
        return false;
    }
}

// Decides by spelling alone and looks nothing up on disk. An extension makes the text count as a
// file, so "/x/private/f.m" is judged by its folder, while "/x/private" is judged by its own stem.
bool isPrivateDir(std::u16string text) {
    const fs::basic_path path(text, true);
    std::u16string stem;
    if (!fs::detail::extract_extension(path.string()).empty()) {
        // A file: the stem of the folder holding it.
        const fs::basic_path parent(fs::detail::extract_parent_path(path.string()), true);
        stem = fs::detail::extract_stem(parent.string());
    } else {
        stem = fs::detail::extract_stem(path.string());
    }
    return stem == u"private";
}

void errorIfIllegal(const std::u16string& name) {
    // A name of 1280 units passes and one of 1281 raises. The length is checked before the name is
    // examined for a device.
    if (name.size() > services::filesystem::kMaxFileName) {
        throwFilenameTooLong("ORVANE:fileio:filenameTooLong", ORVANE::services::filenameTooLong());
    }
    if (ioIs_DOS_name(name)) {
        services::filesystem::throwReservedDevice(name);
    }
}

// Returns a pointer into `path` to the last component and, if `folder` is given, writes the part
// before it there: "/a/b.m" gives "/a" and "b.m". `folder` may be null or may be `path` itself,
// otherwise it needs room for the folder part and its NUL.
const char* separatePathName(const char* path, char* folder) {
    if (path == nullptr) {
        if (folder) {
            *folder = '\0';
        }
        return nullptr;
    }
    // numeric_cast throws when the length does not fit 32 bits. The index is signed because the
    // scan ends at -1 when there is no separator.
    const std::int32_t length = boost::numeric_cast<std::int32_t>(std::strlen(path));
    // Separator bytes never occur inside a UTF-8 character, so one backward
    // scan serves ASCII and multibyte text alike.
    const bool windows = fs::windows_style();
    std::int32_t at = length - 1;
    for (; at >= 0; --at) {
        const char c = path[at];
        if (c == '/' || (windows && (c == '\\' || c == ':'))) {
            break;
        }
    }
    // No separator: the whole text is the name and the folder is empty. In place nothing is
    // written, since a NUL at the start would erase the name that is returned.
    if (at < 0) {
        if (folder && folder != path) {
            *folder = '\0';
        }
        return path;
    }
    const char* name = path + at + 1;
    if (!folder) {
        return name;
    }
    // The separator belongs to the folder when it is the root ("/x", "\x",
    // "C:\x"); a drive colon itself ("C:x") does not.
    const bool keepsSeparator =
        at == 0 || (windows && at >= 2 && path[at - 1] == ':' && path[at] != ':');
    if (folder == path) {
        // In place the folder ends where the name begins; it cannot keep its
        // separator without overwriting the name's first byte.
        folder[at] = '\0';
    } else {
        // "/x" has its separator at 0 and copies 1 byte, "C:\x" has it at 2 and copies 3, and
        // "/a/b" has it at 2 and copies just the 2 bytes of "/a".
        const std::size_t n = static_cast<std::size_t>(at) + (keepsSeparator ? 1 : 0);
        std::memcpy(folder, path, n);
        folder[n] = '\0';
    }
    return name;
}

}  // namespace filesystemSharedFcns

void ioFullFileName(char* output, std::size_t outputSize, const char* folder, const char* name) {
    fs::basic_path path(fl::i18n::path_to_ustring(folder), true);
    path /= fl::i18n::path_to_ustring(name);
    const std::string joined = fl::i18n::ustring_to_path(path.string());
    // Equality is too long as well, because the NUL needs a byte: a buffer of 10 takes 9 bytes of
    // text.
    if (joined.size() >= outputSize) {
        throwFilenameTooLong("ORVANE:fileio:filenameTooLong", ORVANE::services::filenameTooLong());
    }
    std::memcpy(output, joined.c_str(), joined.size() + 1);
}
