#pragma once

// The virtual file system, as far as the listings use it: identifiers of
// entries (IRIs, "scheme://authority/path"), providers by scheme, folders
// and files with their attributes, folder listings by name pattern. The
// "file" scheme is this system's files; tests add providers of their own.
// Name patterns: "*" any run, "?" one character, letter case counts; "*.*"
// and "**" match every name.

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <istream>
#include <optional>
#include <sstream>
#include <string>
#include <variant>
#include <vector>

#include <boost/date_time/posix_time/ptime.hpp>

#include <platform/api.hpp>

namespace foundation::storage::provider {

enum ExistenceType { file = 0, folder = 1, missing = 2 };

class KQ_PLATFORM_API FileAttributes {
  public:
    FileAttributes() = default;
    FileAttributes(boost::posix_time::ptime modified, bool hasSize, std::uint64_t size)
        : fModified(modified), fHasSize(hasSize), fSize(size) {}
    boost::posix_time::ptime getLastModified() const { return fModified; }
    bool hasSizeAttribute() const { return fHasSize; }
    std::uint64_t getSize() const { return fSize; }

  private:
    boost::posix_time::ptime fModified;
    bool fHasSize = false;
    std::uint64_t fSize = 0;
};

class KQ_PLATFORM_API FolderAttributes {
  public:
    FolderAttributes() = default;
    FolderAttributes(boost::posix_time::ptime modified, bool valid)
        : fModified(modified), fValid(valid) {}
    boost::posix_time::ptime getLastModified() const { return fModified; }
    bool isValid() const { return fValid; }

  private:
    boost::posix_time::ptime fModified;
    bool fValid = false;
};

// One entry a provider lists, with its attributes when the provider read
// them on the way (then no further call asks for them).
struct RawEntry {
    std::u16string name;
    bool isFolder = false;
    std::optional<FileAttributes> fileAttributes;
    std::optional<FolderAttributes> folderAttributes;
};

// Answers for the paths of one scheme (the IRI's text after the authority,
// "/a/b"). Failures are vfs::Exception.
class KQ_PLATFORM_API Provider {
  public:
    virtual ~Provider();
    virtual ExistenceType exists(const std::u16string& path) = 0;
    virtual FileAttributes fileAttributes(const std::u16string& path) = 0;
    virtual FolderAttributes folderAttributes(const std::u16string& path) = 0;
    virtual std::vector<RawEntry> list(const std::u16string& path) = 0;
    // The entries whose names match `pattern` (the folder listing's rules);
    // by default list() filtered.
    virtual std::vector<RawEntry> list(const std::u16string& path, const std::u16string& pattern);
    // The whole content of the file at `path` as bytes; by default
    // vfs::Exception (a provider that cannot read contents).
    virtual std::string read(const std::u16string& path);
};

// The name rule of folder listings: "*" any run, "?" one character, letter
// case counts; "*.*" and "**" match every name.
KQ_PLATFORM_API bool matchesListingPattern(const std::u16string& pattern,
                                           const std::u16string& name);

}  // namespace foundation::storage::provider

namespace foundation::storage::vfs {

// Error codes.
inline constexpr int kErrorOther = 1;
inline constexpr int kErrorAccess = 2;
inline constexpr int kErrorNotAFolder = 3;
inline constexpr int kErrorNotFound = 4;

class KQ_PLATFORM_API Exception : public std::exception {
  public:
    Exception(int code, std::u16string iri);
    ~Exception() override;
    int getErrorCode() const noexcept { return fCode; }
    const char* what() const noexcept override;

  private:
    int fCode;
    std::u16string fIRI;
    std::string fWhat;
};

// "scheme://authority/path"; the path part begins with "/".
class KQ_PLATFORM_API AbsoluteIRI {
  public:
    explicit AbsoluteIRI(const std::u16string& text);
    // The relative text ("a/b") under the base.
    AbsoluteIRI(const AbsoluteIRI& base, const std::u16string& relative);
    const std::u16string& toString() const noexcept { return fText; }
    std::u16string getScheme() const;
    std::u16string getPath() const;  // "/a/b"
    std::u16string getName() const;  // "b"
    AbsoluteIRI getParent() const;   // the root is its own parent
    bool hasParent() const;
    bool operator<(const AbsoluteIRI& other) const noexcept { return fText < other.fText; }
    bool operator==(const AbsoluteIRI& other) const noexcept { return fText == other.fText; }

  private:
    std::u16string fText;
    std::size_t fPathStart = 0;
};

// While one lives, the calling thread's local provider keeps the last folder
// it read, so that listing a folder's entries and then its subfolders reads
// it once. Only for one walk: nothing is kept after it.
class KQ_PLATFORM_API ListingMemoScope {
  public:
    ListingMemoScope();
    ~ListingMemoScope();
    ListingMemoScope(const ListingMemoScope&) = delete;
    ListingMemoScope& operator=(const ListingMemoScope&) = delete;

  private:
    bool fOuter;
};

// How many times the local provider has read a folder on the calling
// thread (tests).
KQ_PLATFORM_API std::uint64_t localFolderReads() noexcept;

// Whether the text begins with "scheme://".
KQ_PLATFORM_API bool hasIRIPrefix(const std::u16string& text);

// The providers by scheme ("file" is always there).
class KQ_PLATFORM_API StorageSystemReference {
  public:
    StorageSystemReference();
    std::shared_ptr<provider::Provider> providerFor(const AbsoluteIRI& iri) const;
    // Adds or replaces the provider of a scheme (tests; a null one removes).
    void setProvider(const std::u16string& scheme, std::shared_ptr<provider::Provider> p);

  private:
    struct Table;
    std::shared_ptr<Table> fTable;
};

KQ_PLATFORM_API provider::ExistenceType exists(const AbsoluteIRI& iri,
                                               const StorageSystemReference& storage);

// What the entries of one listing share: the provider and the folder's path.
struct ListingSource {
    std::shared_ptr<provider::Provider> provider;
    std::u16string folderPath;
    std::u16string pathOf(const std::u16string& name) const;
};

class KQ_PLATFORM_API FileEntry {
  public:
    FileEntry(std::shared_ptr<const ListingSource> source, provider::RawEntry raw);
    const std::u16string& getName() const { return fRaw.name; }
    provider::FileAttributes getAttributes() const;

  private:
    std::shared_ptr<const ListingSource> fSource;
    provider::RawEntry fRaw;
};

class KQ_PLATFORM_API FolderEntry {
  public:
    FolderEntry(std::shared_ptr<const ListingSource> source, provider::RawEntry raw);
    const std::u16string& getName() const { return fRaw.name; }
    provider::FolderAttributes getAttributes() const;

  private:
    std::shared_ptr<const ListingSource> fSource;
    provider::RawEntry fRaw;
};

using Entry = std::variant<FileEntry, FolderEntry>;
KQ_PLATFORM_API std::u16string getName(const Entry& entry);

class KQ_PLATFORM_API ListEntry {
  public:
    explicit ListEntry(std::u16string name) : fName(std::move(name)) {}
    const std::u16string& getName() const { return fName; }

  private:
    std::u16string fName;
};

using FolderListing = std::vector<Entry>;

class KQ_PLATFORM_API Folder {
  public:
    Folder(const AbsoluteIRI& iri, const StorageSystemReference& storage);
    const AbsoluteIRI& getLocation() const { return fIRI; }
    provider::FolderAttributes getAttributes() const;
    bool hasParent() const { return fIRI.hasParent(); }
    Folder getParent() const;
    // Entries whose names match the pattern, in the provider's order.
    FolderListing listAllEntries(const std::u16string& pattern) const;
    std::vector<ListEntry> listAll(const std::u16string& pattern) const;
    std::vector<Folder> listFolders(const std::u16string& pattern) const;

  private:
    AbsoluteIRI fIRI;
    StorageSystemReference fStorage;
    std::shared_ptr<provider::Provider> fProvider;
};

class KQ_PLATFORM_API File {
  public:
    File(const AbsoluteIRI& iri, const StorageSystemReference& storage);
    std::u16string getName() const { return fIRI.getName(); }
    const AbsoluteIRI& getLocation() const { return fIRI; }
    provider::FileAttributes getAttributes() const;
    // Whether a file (not a folder) is at the identifier.
    bool fileExists() const;
    // The whole content (vfs::Exception on failure).
    std::string readAll() const;

  private:
    AbsoluteIRI fIRI;
    std::shared_ptr<provider::Provider> fProvider;
};

// An input stream over a file's content, read whole when opened. Open
// modes: in 1, binary 32 (others are refused). On failure the stream has
// failbit set and is_open() is false.
class KQ_PLATFORM_API fstream : public std::iostream {
  public:
    static constexpr int in = 1;
    static constexpr int binary = 32;
    fstream();
    fstream(const File& file, int mode);
    ~fstream() override;
    void open(const File& file, int mode);
    bool is_open() const { return fOpen; }
    void close();

  private:
    std::stringbuf fBuffer;
    bool fOpen = false;
};

// An identifier in its one canonical spelling (letter case of the scheme
// folded, separators made "/", dot components resolved), so that two
// spellings of one file are one key.
class KQ_PLATFORM_API CanonicalAbsoluteIRI {
  public:
    explicit CanonicalAbsoluteIRI(const AbsoluteIRI& iri);
    const std::u16string& toString() const noexcept { return fText; }
    bool operator<(const CanonicalAbsoluteIRI& other) const noexcept { return fText < other.fText; }
    bool operator==(const CanonicalAbsoluteIRI& other) const noexcept {
        return fText == other.fText;
    }

  private:
    std::u16string fText;
};

// The canonical identifier of the path under the scheme ("file" and a local
// path "/a/b" give "file:///a/b").
KQ_PLATFORM_API CanonicalAbsoluteIRI toCanonicalAbsoluteIRI(const std::u16string& scheme,
                                                            const std::u16string& path);

}  // namespace foundation::storage::vfs

namespace foundation::storage::utility {
// False when the slashes after "scheme:" are not two (an authority follows)
// or three (an empty authority).
KQ_PLATFORM_API bool hasValidNumberOfSlashes(const std::u16string& iri);
// Rewrites a name as Windows reads it: in the Windows path style, trailing
// dots and spaces of the last component are dropped ("a.q. " is "a.q"; a
// component of only dots is kept); in the POSIX style nothing changes.
KQ_PLATFORM_API void handleWindowsTrailingDotsAndSpaces(std::u16string& name);
}  // namespace foundation::storage::utility

namespace Dunmarrow::OrvaneStorageSystem {
// The process's storage system.
KQ_PLATFORM_API foundation::storage::vfs::StorageSystemReference GetStorageSystemReference();
}  // namespace Dunmarrow::OrvaneStorageSystem

namespace Dunmarrow::PathManagement {
// An absolute local path ("/a/b") as "file:///a/b"; an IRI text as itself.
KQ_PLATFORM_API foundation::storage::vfs::AbsoluteIRI GetIRIFromString(const std::u16string& text);
// A "file" IRI as its local path; any other IRI as its whole text.
KQ_PLATFORM_API std::u16string GetStringFromIRI(const foundation::storage::vfs::AbsoluteIRI& iri);
}  // namespace Dunmarrow::PathManagement
