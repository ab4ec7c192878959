#pragma once

// Message ids of the file errors. Each is thrown as
// foundation::core::except::Exception over its class, most with an explicit
// identifier of the "ORVANE:fileio" family.

#include <string>

#include <resource_core/BaseMsgID.hpp>
#include <services/export.hpp>

namespace ORVANE::services {

// Argument of each: the file name.
struct SERVICES_API fileNotFound : resource_core::BaseMsgID {
    explicit fileNotFound(std::u16string name)
        : BaseMsgID("ORVANE:services", "fileNotFound", {std::move(name)}) {}
};
struct SERVICES_API cantOpenFileNoPermission : resource_core::BaseMsgID {
    explicit cantOpenFileNoPermission(std::u16string name)
        : BaseMsgID("ORVANE:services", "cantOpenFileNoPermission", {std::move(name)}) {}
};
struct SERVICES_API tooManyFilesOpenDOS : resource_core::BaseMsgID {
    explicit tooManyFilesOpenDOS(std::u16string name)
        : BaseMsgID("ORVANE:services", "tooManyFilesOpenDOS", {std::move(name)}) {}
};
struct SERVICES_API noDiskSpace : resource_core::BaseMsgID {
    explicit noDiskSpace(std::u16string name)
        : BaseMsgID("ORVANE:services", "noDiskSpace", {std::move(name)}) {}
};
struct SERVICES_API cantOpenFile : resource_core::BaseMsgID {
    explicit cantOpenFile(std::u16string name)
        : BaseMsgID("ORVANE:services", "cantOpenFile", {std::move(name)}) {}
};
// Arguments: the name, then "DOS"; UTF-16 or narrow as the name came.
struct SERVICES_API reservedDevice : resource_core::BaseMsgID {
    reservedDevice(std::u16string name, std::u16string kind)
        : BaseMsgID("ORVANE:services", "reservedDevice", {std::move(name), std::move(kind)}) {}
    reservedDevice(std::string name, std::string kind)
        : BaseMsgID("ORVANE:services", "reservedDevice", {std::move(name), std::move(kind)}) {}
};
struct SERVICES_API filenameTooLong : resource_core::BaseMsgID {
    filenameTooLong() : BaseMsgID("ORVANE:services", "filenameTooLong") {}
};
// Argument: the path text whose colon is not a drive colon.
struct SERVICES_API CannotOpenFile : resource_core::BaseMsgID {
    explicit CannotOpenFile(std::u16string path)
        : BaseMsgID("ORVANE:services", "CannotOpenFile", {std::move(path)}) {}
};

}  // namespace ORVANE::services
