#pragma once

// Status and accessibility of one file-system name. None of these throws.
// The narrow forms take the name as the system's own narrow text (UTF-8);
// the UTF-16 forms go through the platform's path library.

#include <cstdint>
#include <string>

#include <services/export.hpp>

struct QFstat {
    // Seconds since 1970-01-01 UTC, truncated toward zero; kNotTaken when
    // the status could not be taken.
    std::int32_t modificationTime = 0;
    std::int32_t isDirectory = 0;  // 1 for a folder
    std::uint64_t size = 0;        // 0 for a folder

    static constexpr std::int32_t kNotTaken = 2147483647;
};

// 0 with the record filled; -1 with {kNotTaken, 0, 0} when the status could
// not be taken.
SERVICES_API int ioGetFileStatus(const char* name, QFstat* status);
SERVICES_API int ioGetFileStatus(const std::u16string& name, QFstat* status);

// Access codes.
enum : int {
    kAccessReadableFolder = 1,
    kAccessReadableFile = 2,
    kAccessNoPermission = 3,
    kAccessNotFound = 4,
    kAccessOtherFailure = 5,
    kAccessReadable = 7,
};

// 1 a readable folder, 2 readable and not a folder, 3 no permission, 4 not
// found (or not a valid name), 5 any other failure.
SERVICES_API int ioIsDirAccessible(const char* name);
SERVICES_API int ioIsDirAccessible(const std::u16string& name);
// 7 readable, otherwise 3, 4 or 5 as above.
SERVICES_API int ioIsFileReadable(const char* name);
SERVICES_API int ioIsFileReadable(const std::u16string& name);
