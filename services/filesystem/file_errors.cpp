/*
 * Turns failed file operations into errors with a message and an id, choosing them from errno for
 * a failed open and from the caller's arguments otherwise.
 */
#include "services/filesystem/file_errors_internal.hpp"

#include <cerrno>

#include <ut/interrupt.hpp>

namespace services::filesystem {

void throwReservedDevice(const std::u16string& name) {
    throwFileError(ORVANE::services::reservedDevice(name, u"DOS"), "ORVANE:fileio:reservedDevice");
}

void throwReservedDevice(const std::string& name) {
    throwFileError(ORVANE::services::reservedDevice(name, "DOS"), "ORVANE:fileio:reservedDevice");
}

}  // namespace services::filesystem

using services::filesystem::throwFileError;

void throwFileOpenError(bool quietIfNotFound, const std::u16string& name) {
    // Copied before any other call can change errno. For the same reason the caller must come here
    // straight after the failed open.
    const int error = errno;
    switch (error) {
        case ENOENT:
            // Only a missing file can be passed over quietly; a refused permission, for example,
            // is reported whatever the flag says.
            if (quietIfNotFound) {
                return;
            }
            throwFileError(ORVANE::services::fileNotFound(name), "ORVANE:fileio:fileNotFound");
        case EACCES:
            throwFileError(ORVANE::services::cantOpenFileNoPermission(name),
                           "ORVANE:fileio:cantOpenFileNoPermission");
        case EMFILE:
            throwFileError(ORVANE::services::tooManyFilesOpenDOS(name),
                           "ORVANE:fileio:tooManyFilesOpen");
        case ENOSPC:
            throwFileError(ORVANE::services::noDiskSpace(name), "ORVANE:fileio:noDiskSpace");
        case EINTR:
            // An open that Ctrl-C cut short ends with the interrupt.
            utInterruptState::ThrowIfInterruptPending();
            // With no interrupt pending, the cut-short open is reported like any other failure.
            throwFileError(ORVANE::services::cantOpenFile(name), "ORVANE:fileio:cantOpenFile");
        default:
            throwFileError(ORVANE::services::cantOpenFile(name), "ORVANE:fileio:cantOpenFile");
    }
}

void throwFilenameTooLong(const std::string& errorId,
                          const ORVANE::services::filenameTooLong& message) {
    throwFileError(message, errorId);
}
