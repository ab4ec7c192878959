#pragma once

// Raising the file errors: every one passes the array library's legacy
// error hook first, then is thrown.

#include <string>

#include <foundation/core/except/Exception.hpp>
#include <ox/errors.hpp>
#include <services/filesystem/file_errors.hpp>

namespace services::filesystem {

// Longest file name of the narrow interface and of errorIfIllegal, in bytes
// (narrow) or UTF-16 units.
inline constexpr std::size_t kMaxFileName = 1280;

// Raises `id` with the explicit error identifier `errorId`.
template <class MsgID>
[[noreturn]] void throwFileError(const MsgID& id, const std::string& errorId) {
    foundation::core::except::Exception<MsgID> error(id, errorId);
    matrix::detail::do_legacy_ox_error(error);
    throw error;
}

// "ORVANE:fileio:reservedDevice" for the name (UTF-16 or narrow arguments).
[[noreturn]] void throwReservedDevice(const std::u16string& name);
[[noreturn]] void throwReservedDevice(const std::string& name);

}  // namespace services::filesystem

// Maps the errno of a failed open (read once, at entry) to its error:
// ENOENT "ORVANE:fileio:fileNotFound" (or a plain return with
// quietIfNotFound), EACCES "...:cantOpenFileNoPermission", EMFILE
// "...:tooManyFilesOpen", ENOSPC "...:noDiskSpace", anything else
// "...:cantOpenFile". The name is the messages' argument.
void throwFileOpenError(bool quietIfNotFound, const std::u16string& name);

// Raises `message` with the explicit identifier `errorId`.
[[noreturn]] void throwFilenameTooLong(const std::string& errorId,
                                       const ORVANE::services::filenameTooLong& message);
