#pragma once

// The editor's unsaved texts of code files, by the files' canonical
// identifiers. One table per process; any thread may use it. The host
// inserts and erases; the code-file readers look here first.

#include <map>
#include <optional>
#include <shared_mutex>
#include <string>

#include <foundation/storage/vfs.hpp>
#include <services/export.hpp>

class SERVICES_API UnsavedFileContentsMap {
  public:
    static UnsavedFileContentsMap& GetInstance();
    ~UnsavedFileContentsMap();
    UnsavedFileContentsMap(const UnsavedFileContentsMap&) = delete;
    UnsavedFileContentsMap& operator=(const UnsavedFileContentsMap&) = delete;

    // Records the text (replacing one recorded before for the key).
    void insert(const foundation::storage::vfs::CanonicalAbsoluteIRI& key,
                const std::u16string& text);
    std::optional<std::u16string> lookup(
        const foundation::storage::vfs::CanonicalAbsoluteIRI& key) const;
    // True when an entry was removed.
    bool try_erase(const foundation::storage::vfs::CanonicalAbsoluteIRI& key);
    bool empty() const;

  private:
    UnsavedFileContentsMap();
    mutable std::shared_mutex fLock;
    std::map<foundation::storage::vfs::CanonicalAbsoluteIRI, std::u16string> fContents;
};
