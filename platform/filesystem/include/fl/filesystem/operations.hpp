#pragma once

// File-system operations of the platform's file-system library. Names are
// UTF-16 path texts in the calling thread's style (path.hpp). In the Windows
// style the names map onto this system's files: drive C: is the root "/"
// (other drives and network names exist nowhere), "\" and "/" separate, a
// "\\?\" prefix is dropped, and the current folder reads "C:\...".

#include <cstdint>
#include <cstdio>
#include <stdexcept>
#include <string>
#include <string_view>

#include <boost/date_time/posix_time/ptime.hpp>

#include <fl/filesystem/path.hpp>
#include <platform/api.hpp>

namespace fl::filesystem {

// Failures of the operations that throw. code() is the errno value.
class KQ_PLATFORM_API SystemError : public std::runtime_error {
  public:
    SystemError(int code, const ustring& path);
    ~SystemError() override;
    int code() const noexcept { return fCode; }
    const ustring& path() const noexcept { return fPath; }

  private:
    int fCode;
    ustring fPath;
};
class KQ_PLATFORM_API AccessDenied : public SystemError {
  public:
    using SystemError::SystemError;
    ~AccessDenied() override;
};
class KQ_PLATFORM_API PathNotFound : public SystemError {
  public:
    using SystemError::SystemError;
    ~PathNotFound() override;
};
class KQ_PLATFORM_API InvalidArgument : public SystemError {
  public:
    using SystemError::SystemError;
    ~InvalidArgument() override;
};

enum class file_type {
    status_error,
    file_not_found,
    regular_file,
    directory_file,
    symlink_file,
    other_file
};

struct KQ_PLATFORM_API file_status {
    static constexpr file_type status_error = file_type::status_error;
    static constexpr file_type file_not_found = file_type::file_not_found;
    static constexpr file_type regular_file = file_type::regular_file;
    static constexpr file_type directory_file = file_type::directory_file;
    static constexpr file_type symlink_file = file_type::symlink_file;
    static constexpr file_type other_file = file_type::other_file;
    static constexpr unsigned no_perms = 0;

    file_status() = default;
    file_status(file_type t, unsigned perms, boost::posix_time::ptime accessed,
                boost::posix_time::ptime modified, boost::posix_time::ptime changed,
                std::uint64_t bytes)
        : type(t),
          permissions(perms),
          access_time(accessed),
          modification_time(modified),
          change_time(changed),
          size(bytes) {}

    file_type type = file_type::status_error;
    unsigned permissions = 0;
    boost::posix_time::ptime access_time;
    boost::posix_time::ptime modification_time;
    boost::posix_time::ptime change_time;
    std::uint64_t size = 0;

    bool exists() const noexcept {
        return type != file_type::status_error && type != file_type::file_not_found;
    }
    bool is_directory() const noexcept { return type == file_type::directory_file; }
    bool is_regular() const noexcept { return type == file_type::regular_file; }
    bool is_symlink() const noexcept { return type == file_type::symlink_file; }
};

struct KQ_PLATFORM_API file_status_light {
    boost::posix_time::ptime modification_time;
    std::uint64_t size = 0;
    file_type type = file_type::status_error;

    bool exists() const noexcept {
        return type != file_type::status_error && type != file_type::file_not_found;
    }
    bool is_directory() const noexcept { return type == file_type::directory_file; }
};

// The current folder.
KQ_PLATFORM_API ustring get_current_path();
// The absolute form of `text` against `base` (the current folder when
// empty); an absolute text comes back unchanged. No dot handling. In the
// Windows style "X:name" is taken against the root of drive X (against the
// base when that is on drive X) and "\name" against the base's drive.
KQ_PLATFORM_API ustring absolute(const ustring& text, const ustring& base);
KQ_PLATFORM_API basic_path absolute(const basic_path& text, const basic_path& base);
// The canonical form of an existing entry (links resolved, no dots).
KQ_PLATFORM_API ustring canonical(const ustring& text, const ustring& base);

// Status of the entry, following (status) or not following (symlink_status)
// a link. A missing entry gives file_not_found; AccessDenied when it cannot
// be looked at, InvalidArgument for a name that names nothing (NUL inside,
// not well-formed), SystemError otherwise.
KQ_PLATFORM_API file_status status(const ustring& name);
KQ_PLATFORM_API file_status symlink_status(const ustring& name);
KQ_PLATFORM_API file_status_light status_express_light(const ustring& name);
KQ_PLATFORM_API bool exists(const ustring& name);
KQ_PLATFORM_API ustring read_symlink(const ustring& name);

// access modes: 1 the entry exists, 2 it can be read. False when the answer
// is no (an unreadable entry); PathNotFound for a missing one, AccessDenied
// when even existence cannot be told, InvalidArgument for a bad name.
inline constexpr int access_exists = 1;
inline constexpr int access_read = 2;
KQ_PLATFORM_API bool access(const ustring& name, int mode);

// Opens a stdio stream; NULL with errno set on failure. A folder is refused
// (EISDIR), as is a name holding NUL (EINVAL) or a lone surrogate (EILSEQ).
KQ_PLATFORM_API std::FILE* fopen(const ustring& name, const std::string& mode);

// Name checks; validate_pathname answers the bits of `checks` that the name
// fails. check_reserved_device: a reserved device name (CON, PRN, AUX, NUL,
// COM1-9, LPT1-9, any letter case, extension ignored) in the Windows style;
// the POSIX style reserves no names.
inline constexpr unsigned check_reserved_device = 0x200;
KQ_PLATFORM_API unsigned validate_pathname(const ustring& name, unsigned checks);

// File-name conversions between narrow text (UTF-8) and UTF-16. With
// `escape` set, a byte that is not part of well-formed UTF-8 becomes the
// lone surrogate U+DC00+byte, so the name can never be taken for another;
// the operations and the narrow conversion map it back to that byte
// (fl::i18n::path_to_ustring and ustring_to_path).
class KQ_PLATFORM_API codecvt_narrow_string_to_ustring {
  public:
    explicit codecvt_narrow_string_to_ustring(bool escape) : fEscape(escape) {}
    ustring convert(std::string_view narrow) const;

  private:
    bool fEscape;
};
// UTF-16 to UTF-8, a lone U+DC80 to U+DCFF back to its byte; any other lone
// surrogate becomes U+FFFD (with `substitute`).
class KQ_PLATFORM_API codecvt_ustring_to_narrow_string {
  public:
    explicit codecvt_ustring_to_narrow_string(bool substitute) : fSubstitute(substitute) {}
    std::string convert(std::u16string_view text) const;
    // Writes at most `capacity` bytes, never splitting a character; returns
    // the bytes written (no NUL is added).
    std::size_t convert(char* output, std::size_t capacity, std::u16string_view text) const;

  private:
    bool fSubstitute;
};

// The narrow calls of the operating system that the narrow status questions
// use (stat and access on the narrow name, in the calling thread's style).
namespace os {
struct attribute_data {
    bool is_directory = false;
    std::uint64_t size = 0;
    std::int64_t modification_seconds = 0;  // since 1970, floor
    long modification_nanoseconds = 0;      // 0 .. 999999999
};
// True on success; false with errno set.
KQ_PLATFORM_API bool get_attributes(const char* name, attribute_data& data);
// 0 when the name can be read; -1 with errno set otherwise.
KQ_PLATFORM_API int access_readable(const char* name);
}  // namespace os

// Test seam: a function asked before each open, access and status call with
// the name as it goes to the system; a nonzero answer is the errno that call
// then fails with. Tests run as root, where permission bits do not refuse.
namespace testing {
enum class operation { open, access, status };
using fault_function = int (*)(operation op, std::string_view os_name);
KQ_PLATFORM_API void set_fault(fault_function fault);
}  // namespace testing

}  // namespace fl::filesystem
