#pragma once

// Rich code files: packages (see opc/opc.hpp) whose code text is the one
// part that the package relationship of type kLiveCodeRelationshipType
// names, in UTF-8.

#include <stdexcept>
#include <string>

#include <foundation/storage/vfs.hpp>
#include <platform/api.hpp>

namespace livecode {

inline constexpr char16_t kLiveCodeRelationshipType[] =
    u"http://schemas.openxmlformats.org/package/2006/relationships/code/livecode";

// No package at the path.
class KQ_PLATFORM_API LiveCodeFileReaderPackageNotFound : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
    ~LiveCodeFileReaderPackageNotFound() override;
};

class KQ_PLATFORM_API LiveCodeFileReader {
  public:
    // Opens the package: LiveCodeFileReaderPackageNotFound when there is
    // none; a std::exception when it cannot be read or holds no code part.
    LiveCodeFileReader(const std::u16string& path,
                       const foundation::storage::vfs::StorageSystemReference& storage);
    // The code text as UTF-16.
    std::u16string getORVANECode() const { return fCode; }

  private:
    std::u16string fCode;
};

}  // namespace livecode
