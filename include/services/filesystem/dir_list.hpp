#pragma once

// Listing records, their name order, and the directory listings with modes
// and with status records.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <variant>
#include <vector>

#include <boost/date_time/posix_time/ptime.hpp>
#include <boost/optional.hpp>

#include <Dunmarrow/current_working_folder.hpp>
#include <fl/filesystem/operations.hpp>
#include <foundation/storage/vfs.hpp>
#include <resource_core/BaseMsgID.hpp>
#include <services/export.hpp>

namespace fl::filesystem {
class upath_directory_entry;
}

// An entry name with the platform's whole status of the entry.
struct SERVICES_API FileNameWithStat {
    std::u16string name;
    fl::filesystem::file_status status;
    std::shared_ptr<void> sharedData;  // never made, read or followed here

    // The status used when an entry's own cannot be taken.
    static fl::filesystem::file_status defaultStatus();

    FileNameWithStat(std::u16string n, const fl::filesystem::file_status& s,
                     std::shared_ptr<void> shared = {});
    // Name and status of a directory entry; the default status when the
    // entry's cannot be taken.
    explicit FileNameWithStat(const fl::filesystem::upath_directory_entry& entry);
};

// An entry name with its folder's text (shared by every record of one
// listed folder), a folder flag, a size and a last-modified time.
struct SERVICES_API FileNameWithStatLight {
    // Alternative 0: a byte count (0 for a folder); alternative 1: NaN, the
    // size was not taken.
    using Size = std::variant<std::uint64_t, double>;

    std::u16string name;
    std::shared_ptr<const std::u16string> folder;
    bool isFolder = false;
    Size size = std::uint64_t{0};
    boost::posix_time::ptime lastModified;  // not-a-date-time when not known
    bool finalFlag = true;

    FileNameWithStatLight(std::u16string n, std::shared_ptr<const std::u16string> f,
                          bool folderFlag = false, Size s = std::uint64_t{0},
                          boost::posix_time::ptime modified = {}, bool final = true);
    FileNameWithStatLight(const char16_t* n, std::shared_ptr<const std::u16string> f,
                          bool folderFlag = false, Size s = std::uint64_t{0},
                          boost::posix_time::ptime modified = {}, bool final = true);
    // A file from its attributes: the time, then the size when `sizeTaken`
    // (else NaN); the final flag is clear for the code 6 only.
    FileNameWithStatLight(std::u16string n, const foundation::storage::provider::FileAttributes& a,
                          std::int32_t code, std::shared_ptr<const std::u16string> f,
                          bool sizeTaken);
    // A folder from its attributes.
    FileNameWithStatLight(std::u16string n,
                          const foundation::storage::provider::FolderAttributes& a,
                          std::shared_ptr<const std::u16string> f);
};

// Name order: by name alone, UTF-16 code unit by unit (a name before every
// longer name it begins).
SERVICES_API void sortByName(std::vector<FileNameWithStat>& records);
SERVICES_API void sortByName(std::vector<FileNameWithStatLight>& records);

// Modes of the listings with modes.
inline constexpr unsigned short kModeFolder = 0x4000;
inline constexpr unsigned short kModeOther = 0x8000;

using CurrentWorkingFolderRef =
    boost::optional<const Dunmarrow::current_working_folder::ICurrentWorkingFolder&>;

// The entries of the folder of `name` matching its file-name part, sorted by
// byte order: a block of NUL-terminated names ended by one more NUL (null
// when there are none) and, through `modes` when not null and there are
// entries, one mode per name. A name without a folder part lists the folder
// `cwf` reports (the process's current folder without one). Free both
// blocks with utFree. `unused` has no effect.
SERVICES_API char* ioGetDirListWithModes(const char* name, unsigned int unused,
                                         unsigned short** modes, CurrentWorkingFolderRef cwf);
SERVICES_API char* ioGetDirList(const char* name, unsigned int unused, CurrentWorkingFolderRef cwf);
// Every entry of `folder`, sorted by code-unit order; an empty listing is
// two 0 units (never null).
SERVICES_API char16_t* ioGetDirListWithModes(const std::u16string& folder, unsigned short** modes);

// Appends a record for each entry matching `pattern` (a name, or a name
// whose last component holds "*", optionally after a folder). Without
// `wildcardOnly` a name that exists as written gives that one record.
SERVICES_API void ioGetDirList(const std::u16string& pattern,
                               std::vector<FileNameWithStat>& entries, bool wildcardOnly);

// Appends a record for each entry of `folder` (a local path, empty for the
// current folder, or an IRI) matching `pattern`, then sorts the whole vector
// by name. Reports no failure.
SERVICES_API void ioGetDirListVFS(const std::u16string& folder, const std::u16string& pattern,
                                  std::vector<FileNameWithStatLight>& entries);

namespace ORVANE::dir {
struct SERVICES_API SuccessiveGlobs : resource_core::BaseMsgID {
    SuccessiveGlobs() : BaseMsgID("ORVANE:dir", "SuccessiveGlobs") {}
};
}  // namespace ORVANE::dir
namespace ORVANE::services {
struct SERVICES_API cwdIsInvalid : resource_core::BaseMsgID {
    cwdIsInvalid() : BaseMsgID("ORVANE:services", "cwdIsInvalid") {}
};
}  // namespace ORVANE::services

// Receives one folder's records (a copy), a text and a flag.
using PerFolderFunction = void (*)(std::vector<FileNameWithStatLight>& records,
                                   const std::u16string& text, bool flag);

// Lists what a "/"-separated pattern reaches from `folder`, depth-first
// ("*" wildcards; "**/" spans zero or more levels). Throws the message ids
// ORVANE::dir::SuccessiveGlobs (for "**/**") and ORVANE::services::cwdIsInvalid
// (a missing target that is `currentFolder`) themselves, and the interrupt
// exception when an interrupt is pending. A folder already on the current
// descent (a link loop) is not entered again.
SERVICES_API bool ioGetDirListRecursive(const foundation::storage::vfs::AbsoluteIRI& folder,
                                        std::u16string_view pattern,
                                        std::vector<FileNameWithStatLight>& entries,
                                        const std::u16string& requestedPath, bool iriStyle,
                                        PerFolderFunction perFolder,
                                        const std::u16string& currentFolder);
