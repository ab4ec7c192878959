/*
 * Routes file and folder operations on IRIs to the storage provider registered for the scheme. An
 * AbsoluteIRI splits its text into scheme and path; providerFor looks the scheme up in a
 * mutex-guarded table, and the provider it returns works on the path alone. Folder and File hold
 * on to that provider from construction, and failures surface as Exception with a code and the
 * path or IRI. The provider for "file" uses POSIX calls and, while a ListingMemoScope lives, keeps
 * the last folder it read in a per-thread memo. fstream loads a whole File into memory when it
 * opens.
 */
#include <foundation/storage/vfs.hpp>

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>
#include <sys/stat.h>

#include <cerrno>

#include <boost/date_time/gregorian/gregorian_types.hpp>
#include <boost/date_time/posix_time/posix_time_types.hpp>

#include <fl/filesystem/path.hpp>
#include <fl/i18n/convert.hpp>
#include <ut/pattern_match.hpp>

namespace foundation::storage::provider {
Provider::~Provider() = default;

// Default filtering for providers that implement only the plain listing: the virtual one-argument
// list does the reading, and matching entries are moved out in their original order.
std::vector<RawEntry> Provider::list(const std::u16string& path, const std::u16string& pattern) {
    std::vector<RawEntry> all = list(path);
    std::vector<RawEntry> out;
    for (auto& e : all) {
        if (matchesListingPattern(pattern, e.name)) {
            out.push_back(std::move(e));
        }
    }
    return out;
}

std::string Provider::read(const std::u16string& path) {
    throw vfs::Exception(vfs::kErrorOther, path);
}

// "*.*" and "**" are accepted before the matcher runs, so "*.*" also lets through a name without a
// dot, such as "README".
bool matchesListingPattern(const std::u16string& pattern, const std::u16string& name) {
    return pattern == u"*.*" || pattern == u"**" || utPatternMatch16(pattern, name, 0);
}
}  // namespace foundation::storage::provider

namespace foundation::storage::vfs {

namespace {

using provider::ExistenceType;

// Folds errno values into the few codes callers can tell apart; EISDIR, for instance, has no case
// of its own and becomes kErrorOther.
int codeOf(int error) {
    switch (error) {
        case ENOENT:
            return kErrorNotFound;
        case ENOTDIR:
            return kErrorNotAFolder;
        case EACCES:
        case EPERM:
            return kErrorAccess;
        default:
            return kErrorOther;
    }
}

// The narrow name of a local path (its bytes as read from the system);
// throws "not found" for a text that is no narrow name's.
std::string localName(const std::u16string& path) {
    bool exact = true;
    std::string name = fl::i18n::ustring_to_path(path, &exact);
    if (!exact) {
        throw Exception(kErrorNotFound, path);
    }
    return name;
}

// Nanoseconds are cut, not rounded, to microseconds: tv_sec 2 with tv_nsec 1500999 gives the epoch
// plus 2 s and 1500 us.
boost::posix_time::ptime timeOf(const struct timespec& t) {
    static const boost::posix_time::ptime epoch(boost::gregorian::date(1970, 1, 1));
    return epoch + boost::posix_time::seconds(static_cast<long>(t.tv_sec)) +
           boost::posix_time::microseconds(t.tv_nsec / 1000);
}

// The last folder the local provider read on this thread, while a
// ListingMemoScope lives.
struct Memo {
    // Set by the outermost ListingMemoScope; while it is false, listings neither consult nor fill
    // the memo.
    bool active = false;
    std::u16string path;
    // Holds the unfiltered folder, so that a later listing with a different pattern can be
    // answered from it.
    std::vector<provider::RawEntry> all;
    bool valid = false;
};
thread_local Memo tMemo;
thread_local std::uint64_t tFolderReads = 0;

// This system's files: the IRI path is the local path.
class LocalProvider : public provider::Provider {
  public:
    // Does not throw for a path it cannot reach: an inexact name, a denied parent folder and a
    // dangling link all count as missing. stat follows links, and whatever is not a folder is
    // reported as a file.
    ExistenceType exists(const std::u16string& path) override {
        bool exact = true;
        const std::string os = fl::i18n::ustring_to_path(path, &exact);
        struct stat st {};
        if (!exact || ::stat(os.c_str(), &st) != 0) {
            return provider::missing;
        }
        return S_ISDIR(st.st_mode) ? provider::folder : provider::file;
    }
    // Does not check the kind of the path, so a folder's path yields the folder's own time and
    // size.
    provider::FileAttributes fileAttributes(const std::u16string& path) override {
        const struct stat st = statOf(path);
        return {timeOf(st.st_mtim), true, static_cast<std::uint64_t>(st.st_size)};
    }
    provider::FolderAttributes folderAttributes(const std::u16string& path) override {
        return {timeOf(statOf(path).st_mtim), true};
    }
    std::string read(const std::u16string& path) override {
        const std::string os = localName(path);
        const int fd = ::open(os.c_str(), O_RDONLY | O_CLOEXEC);
        if (fd < 0) {
            throw Exception(codeOf(errno), path);
        }
        struct stat st {};
        // open with O_RDONLY succeeds on a folder, so the kind has to be tested on the descriptor
        // before reading.
        if (::fstat(fd, &st) != 0 || S_ISDIR(st.st_mode)) {
            // The error is fixed before close, which may overwrite errno. When fstat itself
            // failed, st is still zeroed, S_ISDIR is false and errno is used.
            const int error = S_ISDIR(st.st_mode) ? EISDIR : errno;
            ::close(fd);
            throw Exception(codeOf(error), path);
        }
        std::string out;
        char chunk[65536];
        // Reads until end of file instead of trusting st_size, so short reads and a file that
        // grows meanwhile are handled. The chunk bounds each read, not the file.
        for (;;) {
            const ssize_t n = ::read(fd, chunk, sizeof chunk);
            if (n < 0) {
                // A signal arrived before any data was transferred; nothing is lost by asking
                // again.
                if (errno == EINTR) {
                    continue;
                }
                const int error = errno;
                ::close(fd);
                throw Exception(codeOf(error), path);
            }
            if (n == 0) {
                break;
            }
            out.append(chunk, static_cast<std::size_t>(n));
        }
        ::close(fd);
        return out;
    }
    // Both listings read the folder through the walk's memo: a walk that
    // lists a folder's entries and then its subfolders reads it once.
    std::vector<provider::RawEntry> list(const std::u16string& path) override {
        return read(path, nullptr);
    }
    std::vector<provider::RawEntry> list(const std::u16string& path,
                                         const std::u16string& pattern) override {
        return read(path, &pattern);
    }

  private:
    // Shared by both listings; a null pattern means every entry. On a memo hit, entries are copied
    // rather than moved because the memo must survive for the next call.
    static std::vector<provider::RawEntry> read(const std::u16string& path,
                                                const std::u16string* pattern) {
        if (tMemo.active && tMemo.valid && tMemo.path == path) {
            std::vector<provider::RawEntry> out;
            for (const auto& e : tMemo.all) {
                if (!pattern || provider::matchesListingPattern(*pattern, e.name)) {
                    out.push_back(e);
                }
            }
            return out;
        }
        // If this throws, the memo still holds the previous folder intact, since it is only
        // overwritten after a complete read.
        std::vector<provider::RawEntry> all = readAll(path, pattern);
        // Without a scope the result is filtered in place and handed out; nothing is remembered.
        if (!tMemo.active) {
            if (pattern) {
                std::erase_if(all, [&](const provider::RawEntry& e) {
                    return !provider::matchesListingPattern(*pattern, e.name);
                });
            }
            return all;
        }
        // Stored unfiltered, but only entries that matched this first pattern carry attributes. A
        // later listing with a wider pattern gets the others without them, and their getAttributes
        // then asks the provider.
        tMemo.path = path;
        tMemo.all = std::move(all);
        tMemo.valid = true;
        // Recurses exactly once: the memo is now valid for this path, so the call takes the branch
        // at the top and applies the pattern there.
        return read(path, pattern);
    }

    // Every entry; those matching `pattern` with their attributes.
    static std::vector<provider::RawEntry> readAll(const std::u16string& path,
                                                   const std::u16string* pattern) {
        // Counted before the folder is opened, so a failed attempt counts too, while a memo hit
        // does not.
        ++tFolderReads;
        DIR* dir = ::opendir(localName(path).c_str());
        if (!dir) {
            throw Exception(codeOf(errno), path);
        }
        std::vector<provider::RawEntry> out;
        while (const dirent* d = ::readdir(dir)) {
            const std::string_view narrow = d->d_name;
            if (narrow == "." || narrow == "..") {
                continue;
            }
            provider::RawEntry e{fl::i18n::path_to_ustring(narrow)};
            // With a null pattern nothing is wanted, which spares a stat for each entry whose type
            // readdir already tells.
            const bool wanted = pattern && provider::matchesListingPattern(*pattern, e.name);
            e.isFolder = d->d_type == DT_DIR;
            struct stat st {};
            // These two types do not say whether the entry is a folder: the file system gave no
            // type, or the entry is a link whose target decides.
            const bool unsure = d->d_type == DT_UNKNOWN || d->d_type == DT_LNK;
            // Looks the name up relative to the open folder, so no full path is built. Flag 0
            // follows links, so a link to a folder is listed as a folder and carries the target's
            // attributes.
            if ((wanted || unsure) && ::fstatat(::dirfd(dir), d->d_name, &st, 0) == 0) {
                e.isFolder = S_ISDIR(st.st_mode);
                if (wanted && e.isFolder) {
                    e.folderAttributes = provider::FolderAttributes(timeOf(st.st_mtim), true);
                } else if (wanted) {
                    e.fileAttributes = provider::FileAttributes(
                        timeOf(st.st_mtim), true, static_cast<std::uint64_t>(st.st_size));
                }
            } else if (unsure) {
                e.isFolder = false;
            }
            out.push_back(std::move(e));
        }
        ::closedir(dir);
        return out;
    }

    // Follows links and turns a failed stat into an Exception, unlike exists, which answers
    // missing.
    static struct stat statOf(const std::u16string& path) {
        struct stat st {};
        if (::stat(localName(path).c_str(), &st) != 0) {
            throw Exception(codeOf(errno), path);
        }
        return st;
    }
};

}  // namespace

// The message is built here so that what() can be noexcept and just return a pointer. It reads
// fIRI, because iri has already been moved from.
Exception::Exception(int code, std::u16string iri)
    : fCode(code),
      fIRI(std::move(iri)),
      fWhat("storage error " + std::to_string(code) + ": " + fl::i18n::to_string(fIRI)) {}
Exception::~Exception() = default;
const char* Exception::what() const noexcept {
    return fWhat.c_str();
}

std::uint64_t localFolderReads() noexcept {
    return tFolderReads;
}

// fOuter must be worked out before active is set. In nested scopes only the outermost finds active
// false, so inner ones leave the memo in place when they end.
ListingMemoScope::ListingMemoScope() : fOuter(!tMemo.active) {
    tMemo.active = true;
}

ListingMemoScope::~ListingMemoScope() {
    if (fOuter) {
        // Resets everything, so the next scope starts with a fresh read. Within a scope, changes
        // made to the remembered folder do not show up in its listings.
        tMemo = Memo{};
    }
}

bool hasIRIPrefix(const std::u16string& text) {
    const std::size_t colon = text.find(u"://");
    if (colon == std::u16string::npos || colon == 0) {
        return false;
    }
    for (std::size_t i = 0; i < colon; ++i) {
        const char16_t c = text[i];
        const bool letter = (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z');
        const bool other = (c >= u'0' && c <= u'9') || c == u'+' || c == u'-' || c == u'.';
        if (!letter && !(i > 0 && other)) {
            return false;
        }
    }
    // A one-letter scheme would be a drive ("C://x").
    return colon > 1;
}

AbsoluteIRI::AbsoluteIRI(const std::u16string& text) : fText(text) {
    const std::size_t scheme = fText.find(u"://");
    if (scheme == std::u16string::npos) {
        throw Exception(kErrorOther, text);
    }
    fPathStart = fText.find(u'/', scheme + 3);
    if (fPathStart == std::u16string::npos) {
        fPathStart = fText.size();
        fText += u'/';
    }
    // No trailing separator except on the root.
    while (fText.size() > fPathStart + 1 && fText.back() == u'/') {
        fText.pop_back();
    }
}

AbsoluteIRI::AbsoluteIRI(const AbsoluteIRI& base, const std::u16string& relative)
    : AbsoluteIRI(relative.empty()            ? base.fText
                  : base.fText.back() == u'/' ? base.fText + relative
                                              : base.fText + u'/' + relative) {}

std::u16string AbsoluteIRI::getScheme() const {
    return fText.substr(0, fText.find(u"://"));
}

std::u16string AbsoluteIRI::getPath() const {
    return fText.substr(fPathStart);
}

// Empty for the root, whose last slash is also its last character.
std::u16string AbsoluteIRI::getName() const {
    return fText.substr(fText.rfind(u'/') + 1);
}

bool AbsoluteIRI::hasParent() const {
    return fText.size() > fPathStart + 1;
}

// The root is its own parent, so a loop climbing upwards must stop on hasParent.
AbsoluteIRI AbsoluteIRI::getParent() const {
    if (!hasParent()) {
        return *this;
    }
    const std::size_t slash = fText.rfind(u'/');
    return AbsoluteIRI(fText.substr(0, slash == fPathStart ? slash + 1 : slash));
}

struct StorageSystemReference::Table {
    // Guards the map only; provider calls are made after the lock is released.
    std::mutex mutex;
    std::map<std::u16string, std::shared_ptr<provider::Provider>> providers;
};

StorageSystemReference::StorageSystemReference() : fTable(std::make_shared<Table>()) {
    fTable->providers[u"file"] = std::make_shared<LocalProvider>();
}

// Schemes are compared exactly, case included. The returned shared_ptr keeps the provider alive
// even if setProvider replaces or removes it during use.
std::shared_ptr<provider::Provider> StorageSystemReference::providerFor(
    const AbsoluteIRI& iri) const {
    std::lock_guard<std::mutex> lock(fTable->mutex);
    const auto it = fTable->providers.find(iri.getScheme());
    if (it == fTable->providers.end()) {
        throw Exception(kErrorOther, iri.toString());
    }
    return it->second;
}

// A null provider unregisters the scheme. Folder and File objects made earlier keep the provider
// they were built with.
void StorageSystemReference::setProvider(const std::u16string& scheme,
                                         std::shared_ptr<provider::Provider> p) {
    std::lock_guard<std::mutex> lock(fTable->mutex);
    if (p) {
        fTable->providers[scheme] = std::move(p);
    } else {
        fTable->providers.erase(scheme);
    }
}

// An unregistered scheme throws here; it is not reported as missing.
provider::ExistenceType exists(const AbsoluteIRI& iri, const StorageSystemReference& storage) {
    return storage.providerFor(iri)->exists(iri.getPath());
}

// folderPath must not be empty, since back() is called on it; paths from AbsoluteIRI have at least
// the root slash. The root "/" with "a" gives "/a", not "//a".
std::u16string ListingSource::pathOf(const std::u16string& name) const {
    return folderPath.back() == u'/' ? folderPath + name : folderPath + u'/' + name;
}

FileEntry::FileEntry(std::shared_ptr<const ListingSource> source, provider::RawEntry raw)
    : fSource(std::move(source)), fRaw(std::move(raw)) {}
// Attributes that came with the listing are returned as they were then; otherwise the provider is
// asked now, which can throw if the file has gone.
provider::FileAttributes FileEntry::getAttributes() const {
    return fRaw.fileAttributes ? *fRaw.fileAttributes
                               : fSource->provider->fileAttributes(fSource->pathOf(fRaw.name));
}

FolderEntry::FolderEntry(std::shared_ptr<const ListingSource> source, provider::RawEntry raw)
    : fSource(std::move(source)), fRaw(std::move(raw)) {}
provider::FolderAttributes FolderEntry::getAttributes() const {
    return fRaw.folderAttributes ? *fRaw.folderAttributes
                                 : fSource->provider->folderAttributes(fSource->pathOf(fRaw.name));
}

std::u16string getName(const Entry& entry) {
    return std::visit([](const auto& e) { return e.getName(); }, entry);
}

// Resolves the provider at once, so an unregistered scheme throws here, but whether the folder
// exists is not checked until it is used.
Folder::Folder(const AbsoluteIRI& iri, const StorageSystemReference& storage)
    : fIRI(iri), fStorage(storage), fProvider(storage.providerFor(iri)) {}

provider::FolderAttributes Folder::getAttributes() const {
    return fProvider->folderAttributes(fIRI.getPath());
}

Folder Folder::getParent() const {
    return Folder(fIRI.getParent(), fStorage);
}

// Hands the pattern to the provider, which can then attach attributes to the matching entries. The
// entries share one source, which keeps the provider and folder path available to them after this
// Folder is gone.
FolderListing Folder::listAllEntries(const std::u16string& pattern) const {
    FolderListing out;
    const auto source =
        std::make_shared<const ListingSource>(ListingSource{fProvider, fIRI.getPath()});
    for (auto& raw : fProvider->list(fIRI.getPath(), pattern)) {
        if (raw.isFolder) {
            out.emplace_back(FolderEntry(source, std::move(raw)));
        } else {
            out.emplace_back(FileEntry(source, std::move(raw)));
        }
    }
    return out;
}

// Lists without a pattern and filters here, because names need no attributes and the local
// provider can then avoid a stat for most of them.
std::vector<ListEntry> Folder::listAll(const std::u16string& pattern) const {
    std::vector<ListEntry> out;
    for (auto& raw : fProvider->list(fIRI.getPath())) {
        if (provider::matchesListingPattern(pattern, raw.name)) {
            out.emplace_back(std::move(raw.name));
        }
    }
    return out;
}

std::vector<Folder> Folder::listFolders(const std::u16string& pattern) const {
    std::vector<Folder> out;
    for (const auto& raw : fProvider->list(fIRI.getPath())) {
        if (raw.isFolder && provider::matchesListingPattern(pattern, raw.name)) {
            // Each subfolder is built from the same storage reference and looks its provider up
            // again.
            out.emplace_back(AbsoluteIRI(fIRI, raw.name), fStorage);
        }
    }
    return out;
}

File::File(const AbsoluteIRI& iri, const StorageSystemReference& storage)
    : fIRI(iri), fProvider(storage.providerFor(iri)) {}

provider::FileAttributes File::getAttributes() const {
    return fProvider->fileAttributes(fIRI.getPath());
}

// A null provider gives false here but an exception in readAll. A folder at this path also gives
// false.
bool File::fileExists() const {
    return fProvider && fProvider->exists(fIRI.getPath()) == provider::file;
}

std::string File::readAll() const {
    if (!fProvider) {
        throw Exception(kErrorOther, fIRI.toString());
    }
    return fProvider->read(fIRI.getPath());
}

fstream::fstream() : std::iostream(&fBuffer) {}

fstream::fstream(const File& file, int mode) : fstream() {
    open(file, mode);
}

fstream::~fstream() = default;

// Accepts in, with or without binary; a further mode bit or a missing in sets failbit. The old
// content is dropped first, so a rejected or failed open leaves the stream closed and empty.
void fstream::open(const File& file, int mode) {
    close();
    if ((mode & ~(in | binary)) != 0 || (mode & in) == 0) {
        setstate(std::ios_base::failbit);
        return;
    }
    try {
        fBuffer.str(file.readAll());
        fOpen = true;
        // Clears eof and fail bits left from earlier use, so one stream object can be opened again
        // after being read to its end.
        clear();
    } catch (const std::exception&) {
        // Provider errors become a stream state, as iostream users expect; the error code is lost,
        // so callers that need it should use File::readAll.
        setstate(std::ios_base::failbit);
    }
}

void fstream::close() {
    fBuffer.str(std::string());
    fOpen = false;
}

namespace {
// "/a/./b/../c" as "/a/c"; "\\" as "/"; a path that climbs above its root
// stays at the root.
std::u16string canonicalPath(const std::u16string& path) {
    std::vector<std::u16string> parts;
    std::u16string part;
    // Ends the current segment. Empty segments are dropped, which collapses repeated slashes, and
    // ".." with nothing left to pop is ignored.
    auto flush = [&] {
        if (part == u"..") {
            if (!parts.empty()) {
                parts.pop_back();
            }
        } else if (!part.empty() && part != u".") {
            parts.push_back(part);
        }
        part.clear();
    };
    for (char16_t c : path) {
        if (c == u'/' || c == u'\\') {
            flush();
        } else {
            part += c;
        }
    }
    // The last segment has no separator after it and would be lost without this call.
    flush();
    std::u16string out;
    for (const auto& p : parts) {
        out += u'/';
        out += p;
    }
    return out.empty() ? u"/" : out;
}

// Lowercases ASCII letters of the scheme only; the path keeps its case.
std::u16string canonicalText(const std::u16string& scheme, const std::u16string& path) {
    std::u16string lower = scheme;
    for (char16_t& c : lower) {
        if (c >= u'A' && c <= u'Z') {
            c = static_cast<char16_t>(c - u'A' + u'a');
        }
    }
    return lower + u"://" + canonicalPath(path);
}
}  // namespace

CanonicalAbsoluteIRI::CanonicalAbsoluteIRI(const AbsoluteIRI& iri)
    : fText(canonicalText(iri.getScheme(), iri.getPath())) {}

CanonicalAbsoluteIRI toCanonicalAbsoluteIRI(const std::u16string& scheme,
                                            const std::u16string& path) {
    return CanonicalAbsoluteIRI(AbsoluteIRI(canonicalText(scheme, path)));
}

}  // namespace foundation::storage::vfs

namespace foundation::storage::utility {
bool hasValidNumberOfSlashes(const std::u16string& iri) {
    const std::size_t colon = iri.find(u':');
    if (colon == std::u16string::npos) {
        return false;
    }
    std::size_t n = 0;
    while (colon + 1 + n < iri.size() && iri[colon + 1 + n] == u'/') {
        ++n;
    }
    return n == 2 || n == 3;
}

// Trims only the last path component, in place: with Windows-style paths "a/b. ." becomes "a/b".
// Under other styles the name is left alone.
void handleWindowsTrailingDotsAndSpaces(std::u16string& name) {
    if (!fl::filesystem::windows_style()) {
        return;
    }
    const std::size_t start = name.find_last_of(u"\\/") + 1;  // npos + 1 is 0
    std::size_t end = name.size();
    while (end > start && (name[end - 1] == u'.' || name[end - 1] == u' ')) {
        --end;
    }
    const std::u16string_view last(name.data() + start, name.size() - start);
    // Also covers a name ending in a separator, whose last component is empty. A component such as
    // ". " contains a space, so it does not return here and is cut to nothing.
    if (end == start && last.find_first_not_of(u'.') == std::u16string_view::npos) {
        return;  // "." and "..": folders, not names with trailing dots
    }
    name.resize(end);
}
}  // namespace foundation::storage::utility

namespace Dunmarrow::OrvaneStorageSystem {
foundation::storage::vfs::StorageSystemReference GetStorageSystemReference() {
    static const foundation::storage::vfs::StorageSystemReference* storage =
        new foundation::storage::vfs::StorageSystemReference();  // never destroyed
    return *storage;
}
}  // namespace Dunmarrow::OrvaneStorageSystem

namespace Dunmarrow::PathManagement {
foundation::storage::vfs::AbsoluteIRI GetIRIFromString(const std::u16string& text) {
    if (foundation::storage::vfs::hasIRIPrefix(text)) {
        return foundation::storage::vfs::AbsoluteIRI(text);
    }
    if (text.empty() || text.front() != u'/') {
        throw foundation::storage::vfs::Exception(foundation::storage::vfs::kErrorOther, text);
    }
    return foundation::storage::vfs::AbsoluteIRI(u"file://" + text);
}

// Gives back the plain path for "file", so "/a/b" survives the round trip; IRIs of other schemes
// keep their whole text.
std::u16string GetStringFromIRI(const foundation::storage::vfs::AbsoluteIRI& iri) {
    return iri.getScheme() == u"file" ? iri.getPath() : iri.toString();
}
}  // namespace Dunmarrow::PathManagement
