/*
 * Implements the file-system operations on top of the POSIX calls. A name is first mapped to the
 * system's form by to_os_path or narrow_os_path, which applies the thread's path style and can
 * already fail with an errno. Status, access and open calls then ask the fault seam before the
 * system. The UTF-16 functions mostly turn the resulting errno into an exception through
 * throw_for, while fopen and the narrow calls in os leave it in errno. Names coming back from the
 * system as absolute paths pass through from_os_path.
 */
#include <fl/filesystem/operations.hpp>

#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include <boost/date_time/gregorian/gregorian_types.hpp>
#include <boost/date_time/posix_time/posix_time_types.hpp>

#include <fl/i18n/convert.hpp>
#include <ut/interrupt.hpp>

#include "os_path.hpp"

namespace fl::filesystem {

namespace {
// Shared by all threads and null when no fault function is set; the release store pairs with the
// acquire load in injected().
std::atomic<testing::fault_function> gFault{nullptr};
}  // namespace

namespace impl {

int injected(testing::operation op, const std::string& osName) {
    const testing::fault_function f = gFault.load(std::memory_order_acquire);
    return f ? f(op, osName) : 0;
}

bool is_letter(char16_t c) {
    return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z');
}

char16_t upper(char16_t c) {
    return (c >= u'a' && c <= u'z') ? static_cast<char16_t>(c - u'a' + u'A') : c;
}

// The name this system knows the entry by; false with the errno to report
// when the text names nothing here.
bool to_os_path(const ustring& text, std::string& out, int& error) {
    // The system calls take C strings, so a NUL inside would silently cut the name: "a", NUL, "b"
    // would reach the file "a".
    if (text.find(u'\0') != ustring::npos) {
        error = EINVAL;
        return false;
    }
    // Bytes that are not UTF-8 come back as they were read.
    const auto narrow = [&error](std::u16string_view t, std::string& name) {
        bool exact = true;
        name = i18n::ustring_to_path(t, &exact);
        if (!exact) {
            error = EILSEQ;
        }
        return exact;
    };
    if (!windows_style() || text.empty()) {
        return narrow(text, out);
    }
    // The prefix must go before the network-name test below, since it starts with two separators
    // itself. "\\?\C:\a\b" becomes "C:\a\b", then "\a\b", and finally "/a/b".
    ustring t = detail::has_long_path_prefix(text) ? text.substr(4) : text;
    ustring mapped;
    if (t.size() >= 2 && is_letter(t[0]) && t[1] == u':') {
        if (upper(t[0]) != u'C') {
            // ENOENT makes another drive look like a missing entry: status() reports
            // file_not_found for "D:\x" and does not throw.
            error = ENOENT;
            return false;
        }
        // "C:\x" is "/x"; "C:x" lies in the current folder, which is on C.
        mapped = t.substr(2);
    } else if (t.size() >= 2 && detail::is_separator(t[0]) && detail::is_separator(t[1])) {
        error = ENOENT;  // no network names here
        return false;
    } else {
        mapped = t;
    }
    for (char16_t& c : mapped) {
        if (c == u'\\') {
            c = u'/';
        }
    }
    // A bare "C:" has nothing left after its drive and stands for the current folder; the system
    // would reject an empty name.
    if (mapped.empty()) {
        out = ".";
        return true;
    }
    return narrow(mapped, out);
}

// The narrow name as the system takes it: the bytes themselves in the POSIX
// style, the mapped UTF-8 name in the Windows style.
bool narrow_os_path(const char* name, std::string& out, int& error) {
    if (!windows_style()) {
        out = name;
        return true;
    }
    // Going through path_to_ustring keeps bytes that are not UTF-8 as lone surrogates, which
    // to_os_path turns back into the same bytes.
    return to_os_path(i18n::path_to_ustring(name), out, error);
}

// Expects an absolute system name: "/home/a" becomes "C:\home\a" in the Windows style, while a
// relative one would turn into a drive-relative text.
ustring from_os_path(const std::string& osName) {
    ustring text = i18n::path_to_ustring(osName);
    if (!windows_style()) {
        return text;
    }
    for (char16_t& c : text) {
        if (c == u'/') {
            c = u'\\';
        }
    }
    return u"C:" + text;
}

}  // namespace impl

namespace {

using impl::from_os_path;
using impl::injected;
using impl::is_letter;
using impl::narrow_os_path;
using impl::to_os_path;
using impl::upper;

// ENOTDIR counts as not found because a component on the way is not a folder, so nothing can exist
// below it. The exception keeps the original errno, so code() still tells the grouped cases apart.
[[noreturn]] void throw_for(int error, const ustring& name) {
    switch (error) {
        case EACCES:
        case EPERM:
            throw AccessDenied(error, name);
        case ENOENT:
        case ENOTDIR:
            throw PathNotFound(error, name);
        case EINVAL:
        case EILSEQ:
        case ENAMETOOLONG:
            throw InvalidArgument(error, name);
        default:
            throw SystemError(error, name);
    }
}

// Nanoseconds are cut to whole microseconds: 1999 ns adds 1. Times before 1970 work too, as
// tv_nsec counts forward from tv_sec: -1 s with 500000000 ns is half a second before the epoch.
boost::posix_time::ptime to_ptime(const struct timespec& t) {
    static const boost::posix_time::ptime epoch(boost::gregorian::date(1970, 1, 1));
    return epoch + boost::posix_time::seconds(static_cast<long>(t.tv_sec)) +
           boost::posix_time::microseconds(t.tv_nsec / 1000);
}

file_type type_of(mode_t mode) {
    if (S_ISREG(mode)) {
        return file_type::regular_file;
    }
    if (S_ISDIR(mode)) {
        return file_type::directory_file;
    }
    if (S_ISLNK(mode)) {
        return file_type::symlink_file;
    }
    return file_type::other_file;
}

// stat or lstat through the fault seam; false for a missing entry, throws
// for every other failure.
bool stat_of(const ustring& name, bool follow, struct stat& st) {
    std::string os;
    int error = 0;
    if (!to_os_path(name, os, error)) {
        if (error == ENOENT) {
            return false;
        }
        throw_for(error, name);
    }
    // An injected errno takes the place of the system call and is then sorted like a real one, so
    // an injected ENOENT also reads as a missing entry. st is filled only when the function
    // returns true.
    error = injected(testing::operation::status, os);
    if (error == 0 && (follow ? ::stat(os.c_str(), &st) : ::lstat(os.c_str(), &st)) != 0) {
        error = errno;
    }
    if (error == ENOENT || error == ENOTDIR) {
        return false;
    }
    if (error != 0) {
        throw_for(error, name);
    }
    return true;
}

file_status status_of(const ustring& name, bool follow) {
    struct stat st {};
    file_status s;
    if (!stat_of(name, follow, st)) {
        // The other fields keep their defaults for a missing entry: size and permissions 0, times
        // not_a_date_time.
        s.type = file_type::file_not_found;
        return s;
    }
    s.type = type_of(st.st_mode);
    // The mask drops the file-type bits and keeps the permission bits with set-user-ID,
    // set-group-ID and sticky.
    s.permissions = st.st_mode & 07777;
    s.access_time = to_ptime(st.st_atim);
    s.modification_time = to_ptime(st.st_mtim);
    s.change_time = to_ptime(st.st_ctim);
    s.size = static_cast<std::uint64_t>(st.st_size);
    return s;
}

}  // namespace

SystemError::SystemError(int code, const ustring& path)
    : std::runtime_error(std::string(std::strerror(code)) + ": " + i18n::to_string(path)),
      fCode(code),
      fPath(path) {}
// These destructors are defined out of line so that each class's vtable and type information are
// emitted here, once, in the library.
SystemError::~SystemError() = default;
AccessDenied::~AccessDenied() = default;
PathNotFound::~PathNotFound() = default;
InvalidArgument::~InvalidArgument() = default;

ustring get_current_path() {
    std::vector<char> buffer(PATH_MAX);
    while (::getcwd(buffer.data(), buffer.size()) == nullptr) {
        if (errno != ERANGE) {
            throw_for(errno, u".");
        }
        // ERANGE only means that the path did not fit, so the buffer doubles until it does; other
        // errors throw.
        buffer.resize(buffer.size() * 2);
    }
    return from_os_path(buffer.data());
}

ustring absolute(const ustring& text, const ustring& base) {
    if (detail::is_absolute(text)) {
        return text;
    }
    const ustring b = base.empty() ? get_current_path() : base;
    ustring out;
    if (windows_style() && text.size() >= 2 && is_letter(text[0]) && text[1] == u':') {
        // Drive letters compare without case. Against the base "c:\x", "C:name" gives "c:\x\name";
        // "D:name" gives "D:\name".
        const bool sameDrive = b.size() >= 2 && b[1] == u':' && upper(b[0]) == upper(text[0]);
        out = sameDrive ? b : text.substr(0, 2) + u"\\";
        detail::concatenate_pathname(out, text.substr(2), true);
        return out;
    }
    if (windows_style() && !text.empty() && detail::is_separator(text.front())) {
        // Only the root name of the base is used: "\b" against "C:\a" gives "C:\b".
        out = b.substr(0, detail::root_name_length(b));
        out += detail::make_native_form(text, true);
        return out;
    }
    out = b;
    detail::concatenate_pathname(out, text, true);
    return out;
}

basic_path absolute(const basic_path& text, const basic_path& base) {
    return basic_path(absolute(text.string(), base.string()), true);
}

ustring canonical(const ustring& text, const ustring& base) {
    const ustring full = absolute(text, base);
    std::string os;
    int error = 0;
    if (!to_os_path(full, os, error)) {
        throw_for(error, text);
    }
    // With a null buffer realpath allocates the result with malloc, hence the free deleter. It
    // fails when a component does not exist, and the exception then names the text as the caller
    // gave it, not the absolute form.
    std::unique_ptr<char, decltype(&std::free)> resolved(::realpath(os.c_str(), nullptr),
                                                         &std::free);
    if (!resolved) {
        throw_for(errno, text);
    }
    return from_os_path(resolved.get());
}

file_status status(const ustring& name) {
    return status_of(name, true);
}

file_status symlink_status(const ustring& name) {
    return status_of(name, false);
}

file_status_light status_express_light(const ustring& name) {
    // Makes the same system call as status() and throws in the same cases; only the result is
    // smaller.
    const file_status s = status_of(name, true);
    file_status_light light;
    light.type = s.type;
    light.size = s.size;
    light.modification_time = s.modification_time;
    return light;
}

bool exists(const ustring& name) {
    // Links are followed, so a link whose target is missing counts as not existing. An entry that
    // cannot be looked at throws instead of giving false.
    return status(name).exists();
}

ustring read_symlink(const ustring& name) {
    std::string os;
    int error = 0;
    if (!to_os_path(name, os, error)) {
        throw_for(error, name);
    }
    std::vector<char> buffer(PATH_MAX);
    for (;;) {
        const ssize_t n = ::readlink(os.c_str(), buffer.data(), buffer.size());
        if (n < 0) {
            throw_for(errno, name);
        }
        // readlink adds no NUL and does not report truncation, so a result that fills the buffer
        // may be cut and is read again into one twice the size.
        if (static_cast<std::size_t>(n) < buffer.size()) {
            // The target is returned as the link stores it, possibly relative, with no drive added
            // and no separators changed.
            return i18n::path_to_ustring(
                std::string_view(buffer.data(), static_cast<std::size_t>(n)));
        }
        buffer.resize(buffer.size() * 2);
    }
}

bool access(const ustring& name, int mode) {
    std::string os;
    int error = 0;
    if (!to_os_path(name, os, error)) {
        throw_for(error, name);
    }
    error = injected(testing::operation::access, os);
    if (error == 0 && ::access(os.c_str(), mode == access_read ? R_OK : F_OK) != 0) {
        error = errno;
    }
    if (error == 0) {
        return true;
    }
    // EACCES also comes from a folder on the way that may not be searched, so a read question
    // answers false there too, while an existence question throws AccessDenied.
    if (error == EACCES && mode == access_read) {
        return false;
    }
    throw_for(error, name);
}

std::FILE* fopen(const ustring& name, const std::string& mode) {
    std::string os;
    int error = 0;
    // The seam is asked only once the name has been mapped; either way error holds the errno to
    // report.
    if (!to_os_path(name, os, error) || (error = injected(testing::operation::open, os)) != 0) {
        errno = error;
        return nullptr;
    }
    // An open that blocks (a FIFO) and is cut short by a signal is tried
    // again, unless the signal requested an interrupt: then it fails with
    // EINTR, for the caller to raise the interrupt.
    std::FILE* stream = nullptr;
    while ((stream = std::fopen(os.c_str(), mode.c_str())) == nullptr && errno == EINTR &&
           !utIsInterruptPending()) {
    }
    if (!stream) {
        return nullptr;
    }
    struct stat st {};
    // Opening a folder for reading can succeed, so the kind is checked afterwards, on the open
    // stream itself, which cannot change to another file as a name could. errno is set after
    // fclose, which may overwrite it.
    if (::fstat(fileno(stream), &st) == 0 && S_ISDIR(st.st_mode)) {
        std::fclose(stream);
        errno = EISDIR;
        return nullptr;
    }
    return stream;
}

unsigned validate_pathname(const ustring& name, unsigned checks) {
    unsigned failed = 0;
    if ((checks & check_reserved_device) && windows_style()) {
        // Starting behind the root name lets "C:nul" be checked as "nul"; the loop then moves
        // start behind the last separator.
        std::size_t start = detail::root_name_length(name);
        for (std::size_t i = start; i < name.size(); ++i) {
            if (detail::is_separator(name[i])) {
                start = i + 1;
            }
        }
        // The name ends at its first dot, so "nul.tar.gz" is reserved as well; without a dot the
        // oversized count is clamped by substr. "C:\dir\com1 .txt" gives "com1 ", then "com1"
        // without its trailing space, then "COM1", and the bit is set.
        ustring stem = name.substr(start, name.find(u'.', start) - start);
        while (!stem.empty() && stem.back() == u' ') {
            stem.pop_back();
        }
        for (char16_t& c : stem) {
            c = upper(c);
        }
        // Exactly one digit from 1 to 9 counts, so "COM0" and "COM10" are ordinary names.
        const bool numbered =
            stem.size() == 4 &&
            (stem.compare(0, 3, u"COM") == 0 || stem.compare(0, 3, u"LPT") == 0) &&
            stem[3] >= u'1' && stem[3] <= u'9';
        if (numbered || stem == u"CON" || stem == u"PRN" || stem == u"AUX" || stem == u"NUL") {
            failed |= check_reserved_device;
        }
    }
    return failed;
}

namespace os {

bool get_attributes(const char* name, attribute_data& data) {
    struct stat st {};
    std::string osName;
    int error = 0;
    if (!narrow_os_path(name, osName, error) ||
        (error = injected(testing::operation::status, osName)) != 0) {
        errno = error;
        return false;
    }
    // stat has set errno itself here. On any failure data is left as the caller passed it.
    if (::stat(osName.c_str(), &st) != 0) {
        return false;
    }
    data.is_directory = S_ISDIR(st.st_mode);
    data.size = static_cast<std::uint64_t>(st.st_size);
    data.modification_seconds = st.st_mtim.tv_sec;
    data.modification_nanoseconds = st.st_mtim.tv_nsec;
    return true;
}

int access_readable(const char* name) {
    std::string osName;
    int error = 0;
    if (!narrow_os_path(name, osName, error) ||
        (error = injected(testing::operation::access, osName)) != 0) {
        errno = error;
        return -1;
    }
    return ::access(osName.c_str(), R_OK);
}

}  // namespace os

namespace testing {
// Takes effect for every thread; null switches the faults off again.
void set_fault(fault_function fault) {
    gFault.store(fault, std::memory_order_release);
}
}  // namespace testing

}  // namespace fl::filesystem
