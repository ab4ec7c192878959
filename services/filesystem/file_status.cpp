/*
 * Reports the status and readability of a name, once for narrow names and once for UTF-16 ones.
 * The narrow functions call thin system wrappers and translate errno right after a failure, while
 * the UTF-16 ones use library calls that throw and fold the exceptions into the same codes. A
 * status that cannot be taken still leaves a complete record, written by notTaken, so callers
 * never see a half-filled one.
 */
#include <services/filesystem/file_status.hpp>

#include <cerrno>
#include <cstring>
#include <stdexcept>

#include <boost/date_time/gregorian/gregorian_types.hpp>
#include <boost/date_time/posix_time/posix_time_types.hpp>

#include <fl/filesystem/operations.hpp>

namespace {

namespace fs = fl::filesystem;

void notTaken(QFstat* status) {
    *status = QFstat{QFstat::kNotTaken, 0, 0};
}

// The access code of a failed narrow call's errno.
int codeOfErrno(int error) {
    switch (error) {
        case ENOENT:
        // A path that runs through something that is not a folder cannot name an existing file, so
        // it counts as not found.
        case ENOTDIR:
            return kAccessNotFound;
        case EACCES:
            return kAccessNoPermission;
        default:
            return kAccessOtherFailure;
    }
}

// A name beginning with ":" names no file of its own in the Windows style.
bool isStreamName(const char* name) {
    return fs::windows_style() && name[0] == ':';
}

// Fills the record from the UTF-16 status; throws when there is none.
void takeStatus(const std::u16string& name, QFstat* status) {
    const fs::file_status_light s = fs::status_express_light(name);
    if (!s.exists()) {
        throw std::runtime_error("file not found");
    }
    // A special time (not-a-date or infinite) gives no usable count when subtracted from the
    // epoch, so it is refused before the arithmetic. The callers turn this throw into a failure
    // code.
    if (s.modification_time.is_special()) {
        throw std::runtime_error("no modification time");
    }
    static const boost::posix_time::ptime epoch(boost::gregorian::date(1970, 1, 1));
    const long long micro = (s.modification_time - epoch).total_microseconds();
    // Integer division truncates toward zero: 1999999 microseconds give 1 second and -1500000 give
    // -1.
    status->modificationTime = static_cast<std::int32_t>(micro / 1000000);
    status->isDirectory = s.is_directory() ? 1 : 0;
    status->size = s.is_directory() ? 0 : s.size;
}

// Runs the question and maps what it throws to an access code. A malformed name counts as not
// found, and an exception of another type gives kAccessOtherFailure.
template <class F>
int accessCode(F&& question) {
    try {
        return question();
    } catch (const fs::AccessDenied&) {
        return kAccessNoPermission;
    } catch (const fs::PathNotFound&) {
        return kAccessNotFound;
    } catch (const fs::InvalidArgument&) {
        return kAccessNotFound;
    } catch (...) {
        return kAccessOtherFailure;
    }
}

}  // namespace

int ioGetFileStatus(const char* name, QFstat* status) {
    fs::os::attribute_data data;
    if (!fs::os::get_attributes(name, data)) {
        notTaken(status);
        return -1;
    }
    // The system's count of 100-nanosecond ticks, divided as a signed
    // 64-bit number (so times before 1970 truncate toward zero too).
    const std::int64_t ticks =
        data.modification_seconds * 10000000 + data.modification_nanoseconds / 100;
    // With seconds -1 and nanoseconds 500000000 the ticks are -5000000, and the division gives 0,
    // not -1.
    status->modificationTime = static_cast<std::int32_t>(ticks / 10000000);
    status->isDirectory = data.is_directory ? 1 : 0;
    status->size = data.is_directory ? 0 : data.size;
    // A stream name keeps its filled record although the call reports failure.
    return isStreamName(name) ? -1 : 0;
}

int ioGetFileStatus(const std::u16string& name, QFstat* status) {
    try {
        takeStatus(name, status);
        return 0;
    } catch (...) {
        notTaken(status);
        return -1;
    }
}

int ioIsDirAccessible(const char* name) {
    std::string work(name);
    if (fs::windows_style()) {
        // A trailing backslash is one byte in UTF-8, never part of another
        // character; only the backslash is dropped, not the slash.
        if (work.size() >= 2 && work.back() == '\\') {
            work.pop_back();
        }
        // "C:" alone means the current folder of that drive, not its root. "C:\" has just lost its
        // backslash above, so it is put back here.
        if (work.size() == 2 && work[1] == ':') {
            work += '\\';
        }
    }
    if (fs::os::access_readable(work.c_str()) != 0) {
        return codeOfErrno(errno);
    }
    fs::os::attribute_data data;
    if (!fs::os::get_attributes(work.c_str(), data)) {
        return codeOfErrno(errno);
    }
    if (isStreamName(work.c_str())) {
        return kAccessOtherFailure;
    }
    return data.is_directory ? kAccessReadableFolder : kAccessReadableFile;
}

int ioIsDirAccessible(const std::u16string& name) {
    return accessCode([&] {
        if (fs::access(name, fs::access_read)) {
            QFstat status;
            takeStatus(name, &status);
            return status.isDirectory == 1 ? kAccessReadableFolder : kAccessReadableFile;
        }
        // The name cannot be read, so a second question, whether it exists, decides between no
        // permission and not found.
        return fs::access(name, fs::access_exists) ? kAccessNoPermission : kAccessNotFound;
    });
}

int ioIsFileReadable(const char* name) {
    return fs::os::access_readable(name) == 0 ? kAccessReadable : codeOfErrno(errno);
}

int ioIsFileReadable(const std::u16string& name) {
    return accessCode(
        [&] { return fs::access(name, fs::access_read) ? kAccessReadable : kAccessNoPermission; });
}
