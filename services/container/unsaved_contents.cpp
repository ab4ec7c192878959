/*
 * Keeps one process-wide table of texts by canonical IRI behind a reader-writer lock, which lookup
 * and empty share and insert and try_erase hold alone, each call locking for itself.
 */
#include <services/container/unsaved_contents.hpp>

#include <mutex>

UnsavedFileContentsMap& UnsavedFileContentsMap::GetInstance() {
    static UnsavedFileContentsMap instance;
    return instance;
}

UnsavedFileContentsMap::UnsavedFileContentsMap() = default;
UnsavedFileContentsMap::~UnsavedFileContentsMap() = default;

void UnsavedFileContentsMap::insert(const foundation::storage::vfs::CanonicalAbsoluteIRI& key,
                                    const std::u16string& text) {
    std::unique_lock lock(fLock);
    // A second insert under the same key replaces the earlier text.
    fContents.insert_or_assign(key, text);
}

std::optional<std::u16string> UnsavedFileContentsMap::lookup(
    const foundation::storage::vfs::CanonicalAbsoluteIRI& key) const {
    std::shared_lock lock(fLock);
    const auto it = fContents.find(key);
    if (it == fContents.end()) {
        return std::nullopt;
    }
    // The text is copied while the lock is held, so a later insert or erase cannot affect the
    // caller's result.
    return it->second;
}

bool UnsavedFileContentsMap::try_erase(const foundation::storage::vfs::CanonicalAbsoluteIRI& key) {
    std::unique_lock lock(fLock);
    return fContents.erase(key) == 1;
}

bool UnsavedFileContentsMap::empty() const {
    std::shared_lock lock(fLock);
    return fContents.empty();
}
