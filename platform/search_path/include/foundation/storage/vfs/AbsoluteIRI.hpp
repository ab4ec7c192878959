#pragma once

#include <string>

#include <platform/api.hpp>

namespace foundation::storage::vfs {

// The identifier of a file or folder by its absolute native path.
class KQ_PLATFORM_API AbsoluteIRI {
  public:
    // std::invalid_argument for a path that is not absolute ("/...").
    explicit AbsoluteIRI(std::u16string path);

    const std::u16string& getPath() const { return fPath; }
    // The folder holding the entry; the root is its own parent.
    AbsoluteIRI getParent() const;

    bool operator==(const AbsoluteIRI& other) const { return fPath == other.fPath; }

  private:
    std::u16string fPath;
};

}  // namespace foundation::storage::vfs
