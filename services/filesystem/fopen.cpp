/*
 * Opens files by name in layers. ioFopen refuses reserved device names and opens exactly the name
 * given, ioFopenPathName adds a second try through the search path for read modes, and the
 * ErrorChk forms turn a null stream into an error chosen from errno. The narrow forms convert the
 * name to UTF-16 and hand over. Since errno selects the error, nothing that could change it may
 * come between a failed open and the raise.
 */
#include <services/filesystem/fopen.hpp>

#include <cerrno>
#include <cstring>

#include <fl/filesystem/operations.hpp>
#include <fl/filesystem/path.hpp>

#include "services/common/user_error.hpp"
#include "services/filesystem/file_errors_internal.hpp"
#include <services/filesystem/file_status.hpp>
#include <services/filesystem/reserved_names.hpp>
#include <services/filesystem/search_path.hpp>

namespace {

// The longest mode text taken (it used to live in a 16-byte buffer).
constexpr std::size_t kMaxMode = 15;

std::u16string toUstring(const char* name) {
    // A null name becomes an empty one before the conversion.
    return fl::filesystem::codecvt_narrow_string_to_ustring(true).convert(name ? name : "");
}

std::FILE* openSettingError(const std::u16string& name, const std::string& mode, int* error) {
    errno = 0;
    std::FILE* stream = ioFopen(name, mode.c_str());
    *error = errno;
    return stream;
}

}  // namespace

std::FILE* ioFopen(const std::u16string& name, const char* mode) {
    // A reserved name would reach a device instead of a file, so it is refused before the open.
    if (ioIs_DOS_name(name)) {
        services::filesystem::throwReservedDevice(name);
    }
    errno = 0;
    return fl::filesystem::fopen(name, mode ? mode : "");
}

std::FILE* ioFopen(const char* name, const char* mode) {
    return ioFopen(toUstring(name), mode);
}

std::FILE* ioFopenErrorChk(const std::u16string& name, const char* mode) {
    std::FILE* stream = ioFopen(name, mode);
    if (!stream) {
        // With the quiet flag a missing file returns normally from here, so callers of this form
        // must still expect a null stream. The Path forms below pass false and raise for a missing
        // file too.
        throwFileOpenError(true, name);
    }
    return stream;
}

std::FILE* ioFopenErrorChk(const char* name, const char* mode) {
    return ioFopenErrorChk(toUstring(name), mode);
}

// Reports failure by a null stream and *error, without raising for a reserved name. An empty name
// gives null with *error 0. `found` starts as the name itself and is overwritten by the search
// path lookup, so after a failure it may hold something else.
std::FILE* ioFopenPathName(const std::u16string& name, const char* mode, std::u16string& found,
                           int* error) {
    *error = 0;
    if (name.empty()) {
        return nullptr;
    }
    // This must come before the open, because ioFopen would throw for the same name.
    if (ioIs_DOS_name(name)) {
        *error = -1;
        return nullptr;
    }
    // A mode of 15 characters passes and one of 16 does not. errno is set along with *error
    // because the ErrorChk forms choose their error from errno.
    if (!mode || std::strlen(mode) > kMaxMode) {
        errno = EINVAL;
        *error = EINVAL;
        return nullptr;
    }
    const std::string modeCopy(mode);
    found = name;
    QFstat st;
    // A folder is not opened here, since some systems let fopen succeed on one for reading. A name
    // without a status is still tried, because a write mode may create it.
    if (ioGetFileStatus(name, &st) != 0 || st.isDirectory != 1) {
        if (std::FILE* stream = openSettingError(name, modeCopy, error)) {
            return stream;
        }
    }
    // An open that Ctrl-C cut short is not tried again elsewhere.
    if (modeCopy.empty() || modeCopy.front() != 'r' || *error == EINTR) {
        return nullptr;
    }
    if (!services::filesystem::findFirstFileName(name, false, found)) {
        return nullptr;
    }
    return openSettingError(found, modeCopy, error);
}

std::FILE* ioFopenPath(const std::u16string& name, const char* mode) {
    std::u16string found;
    int error = 0;
    return ioFopenPathName(name, mode, found, &error);
}

std::FILE* ioFopenErrorChkPath(const std::u16string& name, const char* mode) {
    // The call below can return null without having opened anything, as for an empty name. A
    // number left from earlier work would then pick the wrong error.
    errno = 0;
    std::FILE* stream = ioFopenPath(name, mode);
    if (!stream) {
        throwFileOpenError(false, name);
    }
    return stream;
}

std::FILE* ioFopenErrorChkPathName(const std::u16string& name, const char* mode,
                                   std::u16string& found) {
    errno = 0;
    int error = 0;
    std::FILE* stream = ioFopenPathName(name, mode, found, &error);
    if (!stream) {
        throwFileOpenError(false, name);
    }
    return stream;
}

std::FILE* ioFopenErrorChkPathName(const char* name, const char* mode, char* found) {
    if (std::strlen(name) > services::filesystem::kMaxFileName) {
        throwFilenameTooLong("ORVANE:fileio:filenameTooLong", ORVANE::services::filenameTooLong());
    }
    const std::u16string wide = toUstring(name);
    std::u16string foundWide;
    std::FILE* stream = ioFopenErrorChkPathName(wide, mode, foundWide);
    if (found) {
        // `found` must have room for 1281 bytes. The conversion is bounded by that size, and the
        // terminator goes to index 1280 at the latest, whatever count comes back.
        const std::size_t n = fl::filesystem::codecvt_ustring_to_narrow_string(true).convert(
            found, services::filesystem::kMaxFileName + 1, foundWide);
        found[n < services::filesystem::kMaxFileName ? n : services::filesystem::kMaxFileName] =
            '\0';
    }
    return stream;
}

void ioFclose(std::FILE* stream) {
    (void)std::fclose(stream);
}

// Appends the extension when the last component is not empty and has no dot: "a.b/c" with ".m"
// becomes "a.b/c.m", while "c.m" and "dir/" stay. `output` may be `name` itself and needs room for
// both texts and the NUL. The length limit applies even when nothing gets appended.
void ioAddFilenameExt(char* output, const char* name, const char* extension) {
    const std::size_t nameLength = std::strlen(name);
    const std::size_t extensionLength = std::strlen(extension);
    if (nameLength + extensionLength > services::filesystem::kMaxFileName) {
        services::detail::throwUserError(ORVANE::services::filenameTooLong());
    }
    if (output != name) {
        std::memcpy(output, name, nameLength + 1);
    }
    std::size_t start = 0;
    // Finds the start of the last component, so that a dot in a folder's name does not count as an
    // extension.
    for (std::size_t i = 0; i < nameLength; ++i) {
        if (fl::filesystem::detail::is_separator(static_cast<unsigned char>(output[i]))) {
            start = i + 1;
        }
    }
    const char* last = output + start;
    if (*last != '\0' && std::strchr(last, '.') == nullptr) {
        std::memcpy(output + nameLength, extension, extensionLength + 1);
    }
}

// Reads errno as the last call left it, so it belongs directly after the failed open. Errors other
// than these two give 0 as well.
int ioErrnoChk() {
    switch (errno) {
        case EMFILE:
            return -1;
        case EACCES:
            return -2;
        default:
            return 0;
    }
}

std::u16string ioExpandFileName(const std::u16string& name) {
    if (ioIs_DOS_name(name)) {
        services::filesystem::throwReservedDevice(name);
    }
    return name;
}

// The result is the caller's own pointer and lives as long as `name` does; the buffer is not
// written.
const char* ioExpandFileName(const char* name, char* /*buffer*/) {
    if (ioIs_DOS_name(name)) {
        services::filesystem::throwReservedDevice(std::string(name));
    }
    return name;
}
