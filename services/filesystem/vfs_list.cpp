/*
 * Lists folders through the virtual file system, either one folder by pattern or a tree by a
 * pattern with wildcard folders and "**". ioGetDirListVFS is the flat form and keeps what it
 * gathered when the listing fails. ioGetDirListRecursive sets up a Walk, in which walk strips the
 * fixed folders off the pattern, glob descends into matching subfolders and calls walk again, and
 * oneTarget lists the last level. The levels share one vector of entries, which finish empties
 * after each target when a per-folder function is given.
 */
#include <sys/stat.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <set>

#include <fl/filesystem/operations.hpp>
#include <fl/filesystem/path.hpp>
#include <fl/i18n/convert.hpp>
#include <services/filesystem/dir_list.hpp>
#include <services/filesystem/filesystemSharedFcns.hpp>
#include <ut/interrupt.hpp>

namespace fs = fl::filesystem;
namespace vfs = foundation::storage::vfs;
namespace provider = foundation::storage::provider;
using Dunmarrow::PathManagement::GetIRIFromString;
using Dunmarrow::PathManagement::GetStringFromIRI;
using Dunmarrow::System::InterruptException;

FileNameWithStatLight::FileNameWithStatLight(std::u16string n, const provider::FileAttributes& a,
                                             std::int32_t code,
                                             std::shared_ptr<const std::u16string> f,
                                             bool sizeTaken)
    : name(std::move(n)), folder(std::move(f)), finalFlag(code != 6) {
    lastModified = a.getLastModified();
    if (sizeTaken) {
        size = a.getSize();
    } else {
        // NaN marks an unknown size, since 0 is the real size of an empty file.
        size = std::nan("");
    }
}

FileNameWithStatLight::FileNameWithStatLight(std::u16string n, const provider::FolderAttributes& a,
                                             std::shared_ptr<const std::u16string> f)
    : name(std::move(n)), folder(std::move(f)), isFolder(true), lastModified(a.getLastModified()) {}

// Appends to `entries` and then sorts the whole vector, including what it held before. Failures
// other than an interrupt are not reported; the list is just shorter.
void ioGetDirListVFS(const std::u16string& folder, const std::u16string& pattern,
                     std::vector<FileNameWithStatLight>& entries) {
    std::u16string work = folder;
    try {
        if (vfs::hasIRIPrefix(work)) {
            // An IRI with a wrong number of slashes or with dot components lists nothing and
            // leaves `entries` untouched.
            if (!foundation::storage::utility::hasValidNumberOfSlashes(work) ||
                filesystemSharedFcns::containsDotOrDotDotExpression(work)) {
                return;
            }
        } else {
            work = work.empty() ? fs::get_current_path() : fs::absolute(work, u"");
        }
        const vfs::AbsoluteIRI iri = GetIRIFromString(work);
        const vfs::Folder listed(iri, Dunmarrow::OrvaneStorageSystem::GetStorageSystemReference());
        // The entries share this one folder text instead of each holding a copy.
        const auto text = std::make_shared<const std::u16string>(iri.toString());
        for (const vfs::Entry& entry : listed.listAllEntries(pattern)) {
            if (const auto* file = std::get_if<vfs::FileEntry>(&entry)) {
                std::uint64_t size = 0;
                boost::posix_time::ptime modified;
                try {
                    const provider::FileAttributes a = file->getAttributes();
                    // The time is taken before the size, so a failure at the size still keeps the
                    // time. If nothing could be read, the entry has size 0 and a not-a-date time.
                    modified = a.getLastModified();
                    size = a.getSize();
                } catch (const InterruptException&) {
                    // The interrupt needs its own handler, because the general one after it would
                    // swallow it and the listing would run on.
                    throw;
                } catch (...) {
                    // What was read before the failure stays.
                }
                entries.emplace_back(file->getName(), text, false, size, modified);
            } else {
                const auto& sub = std::get<vfs::FolderEntry>(entry);
                boost::posix_time::ptime modified;
                try {
                    modified = sub.getAttributes().getLastModified();
                } catch (const InterruptException&) {
                    throw;
                } catch (...) {
                }
                entries.emplace_back(sub.getName(), text, true, std::uint64_t{0}, modified);
            }
        }
    } catch (const InterruptException&) {
        // An interrupted caller gets the partial list in order too.
        sortByName(entries);
        throw;
    } catch (...) {
        // The listing ends here; what it appended stays.
    }
    sortByName(entries);
}

namespace {

// Patterns that mean the whole folder. For these listFolder adds "." and ".." outside IRI style,
// and a folder with no entries still counts as found.
bool isMatchAll(const std::u16string& pattern) {
    return pattern == u"*" || pattern == u"*.*" || pattern == u"*." || pattern == u".*";
}

// Asked at the start of each walk and before each entry that listFolder adds, so a long listing
// can be stopped midway.
void checkInterrupt() {
    if (utIsInterruptPending()) {
        throw InterruptException(false);
    }
}

// One call of the recursive listing: what every level shares.
class Walk {
  public:
    Walk(std::vector<FileNameWithStatLight>& entries, const std::u16string& requestedPath,
         bool iriStyle, bool multiLevel, PerFolderFunction perFolder)
        : fEntries(entries),
          fRequestedPath(requestedPath),
          fIriStyle(iriStyle),
          fMultiLevel(multiLevel),
          fPerFolder(perFolder),
          fStorage(Dunmarrow::OrvaneStorageSystem::GetStorageSystemReference()) {}

    // Handles one folder with the pattern that remains for it and tells whether something was
    // found. `currentFolder` matters for the first call alone: glob passes an empty text, so the
    // check for a vanished current folder is not meant for deeper levels.
    bool walk(const vfs::AbsoluteIRI& folder, std::u16string pattern,
              const std::u16string& currentFolder) {
        checkInterrupt();
        vfs::AbsoluteIRI start = folder;
        const std::size_t star = pattern.find(u'*');
        const bool wildcardFree = star == std::u16string::npos;
        if (!wildcardFree && star > 0) {
            const std::size_t slash = pattern.rfind(u'/', star);
            if (slash != std::u16string::npos) {
                start = vfs::AbsoluteIRI(start, pattern.substr(0, slash));
                pattern.erase(0, slash + 1);
            }
        }
        const std::size_t slash = pattern.find(u'/');
        try {
            // A pattern without a star goes to oneTarget whole, slashes included, since it names
            // one place. With a star, a slash still left means there are folders to match first.
            if (wildcardFree || slash == std::u16string::npos) {
                return oneTarget(start, pattern, wildcardFree, currentFolder);
            }
            return glob(start, pattern, slash);
        } catch (const vfs::Exception&) {
            // A folder that cannot be listed ends its own branch only. The loop in glob goes on
            // with its siblings, and entries already added stay.
            return false;
        }
    }

    // The real identity of a folder, for the guard against link loops: its
    // device and file number when it is a local one.
    static std::u16string identity(const vfs::AbsoluteIRI& iri) {
        if (iri.getScheme() == u"file") {
            struct stat st {};
            bool exact = true;
            const std::string name = fl::i18n::ustring_to_path(iri.getPath(), &exact);
            // stat follows links, so a link to a folder gets the same identity as the folder. A
            // name that did not convert exactly is not asked about, because it could belong to
            // another file; the IRI text serves instead.
            if (exact && ::stat(name.c_str(), &st) == 0) {
                return fl::i18n::to_ustring(std::to_string(st.st_dev) + ":" +
                                            std::to_string(st.st_ino));
            }
        }
        return iri.toString();
    }

    // Identities of the folders between the start and the current one, not of those already
    // finished. A folder reached through two separate branches is therefore listed in both, and
    // just a return to an open one is stopped.
    std::set<std::u16string> fDescent;

  private:
    bool glob(const vfs::AbsoluteIRI& folder, const std::u16string& pattern, std::size_t slash) {
        const bool spans = pattern.compare(0, 3, u"**/") == 0;
        bool result = false;
        if (spans) {
            // Two spans in a row would match the same folders in several ways and list them
            // repeatedly, so they are refused.
            if (pattern.find(u"**/**") != std::u16string::npos) {
                throw ORVANE::dir::SuccessiveGlobs();
            }
            result = walk(folder, pattern.substr(3), u"");
        }
        std::vector<vfs::AbsoluteIRI> subfolders;
        for (const vfs::Folder& f :
             vfs::Folder(folder, fStorage).listFolders(pattern.substr(0, slash))) {
            subfolders.push_back(f.getLocation());
        }
        // Sorting makes the order of the results independent of the order in which the storage
        // returns the folders.
        std::sort(subfolders.begin(), subfolders.end());
        const std::u16string rest = spans ? pattern : pattern.substr(slash + 1);
        for (const vfs::AbsoluteIRI& sub : subfolders) {
            const std::u16string id = identity(sub);
            if (!fDescent.insert(id).second) {
                continue;  // already on this descent: a link loop
            }
            try {
                // The walk stands on the left of the "or", so it runs even when an earlier
                // subfolder has already given true.
                result = walk(sub, rest, u"") || result;
            } catch (...) {
                // A handler further up may let the listing continue. An identity left behind would
                // then make this folder look like a loop and hide it.
                fDescent.erase(id);
                throw;
            }
            fDescent.erase(id);
        }
        return result;
    }

    // Lists what the last part of the pattern names. Without a wildcard, an existing folder is
    // listed whole and a file gives one entry; a missing name falls through to a listing of its
    // parent with the name as the pattern.
    bool oneTarget(const vfs::AbsoluteIRI& folder, const std::u16string& pattern, bool wildcardFree,
                   const std::u16string& currentFolder) {
        const vfs::AbsoluteIRI target(folder, pattern);
        const std::u16string scheme = target.getScheme();
        const bool local = scheme == u"file";
        const bool web = scheme == u"http" || scheme == u"https";
        if (wildcardFree) {
            switch (vfs::exists(target, fStorage)) {
                case provider::folder: {
                    const std::u16string text = GetStringFromIRI(target);
                    listFolder(vfs::Folder(target, fStorage), u"*", text);
                    // The flag reports a folder that exists but gave no entries, together with its
                    // own text, so that it still counts as found. Without a per-folder function
                    // the vector also holds earlier levels, so it being empty means that nothing
                    // was found so far.
                    return fEntries.empty() ? finish(text, true) : finish(fRequestedPath, false);
                }
                case provider::file:
                    singleFile(target, web, local);
                    return finish(fRequestedPath, false);
                case provider::missing:
                    // When the missing target is the current folder itself, that folder has gone,
                    // which is an error and not an empty result.
                    if (GetStringFromIRI(target) == currentFolder) {
                        throw ORVANE::services::cwdIsInvalid();
                    }
                    break;
                default:
                    break;
            }
        }
        const vfs::AbsoluteIRI parent = target.getParent();
        const std::u16string namePattern = target.getName();
        const std::u16string text = GetStringFromIRI(parent);
        try {
            listFolder(vfs::Folder(parent, fStorage), namePattern, text);
        } catch (const vfs::Exception& e) {
            // The same check for the wildcard case. Other storage errors go on to walk, which
            // answers false.
            if (e.getErrorCode() == vfs::kErrorNotFound && text == currentFolder) {
                throw ORVANE::services::cwdIsInvalid();
            }
            throw;
        }
        return fEntries.empty() && isMatchAll(namePattern) ? finish(text, true)
                                                           : finish(fRequestedPath, false);
    }

    // Adds one entry for a file named directly. A web file has its whole address as the name and
    // an empty folder text.
    void singleFile(const vfs::AbsoluteIRI& target, bool web, bool local) {
        const auto text = std::make_shared<const std::u16string>(
            shortened(web ? std::u16string() : GetStringFromIRI(target.getParent())));
        const vfs::File file(target, fStorage);
        std::u16string name = web ? GetStringFromIRI(target) : file.getName();
        // A per-folder function gets names alone, so the attributes are not read.
        if (fPerFolder) {
            fEntries.emplace_back(std::move(name), text);
            return;
        }
        const provider::FileAttributes a = file.getAttributes();
        FileNameWithStatLight::Size size = std::uint64_t{0};
        // A provider that does not state a size gives NaN, meaning unknown; for a local file the
        // size is taken without asking whether it is stated.
        if (a.hasSizeAttribute() || local) {
            size = a.getSize();
        } else {
            size = std::nan("");
        }
        fEntries.emplace_back(std::move(name), text, false, size, a.getLastModified());
    }

    void listFolder(const vfs::Folder& folder, const std::u16string& namePattern,
                    const std::u16string& folderText) {
        // The prefixed text also serves as the start of the cache keys, so the full form is kept
        // apart from the shortened one shown in the entries.
        const std::u16string prefixed = withPrefix(folderText);
        const auto text = std::make_shared<const std::u16string>(shortened(prefixed));
        const bool matchAll = !fIriStyle && isMatchAll(namePattern);
        if (fPerFolder) {
            // The folder is read before "." and ".." are added. If reading throws, the vector is
            // unchanged, and no dots appear for a folder that could not be listed.
            const std::vector<vfs::ListEntry> listing = folder.listAll(namePattern);
            if (matchAll) {
                fEntries.emplace_back(u".", text, true);
                fEntries.emplace_back(u"..", text, true);
            }
            for (const vfs::ListEntry& e : listing) {
                checkInterrupt();
                fEntries.emplace_back(e.getName(), text);
            }
            return;
        }
        const vfs::FolderListing listing = folder.listAllEntries(namePattern);
        if (matchAll) {
            dots(folder, prefixed, text);
        }
        const std::u16string separator =
            fIriStyle ? u"/" : fs::upath_constant::PATHNAME_SEPARATOR.str();
        for (const vfs::Entry& entry : listing) {
            checkInterrupt();
            try {
                if (const auto* file = std::get_if<vfs::FileEntry>(&entry)) {
                    fEntries.emplace_back(file->getName(), file->getAttributes(), 0, text, true);
                } else {
                    const auto& sub = std::get<vfs::FolderEntry>(entry);
                    // In a multi-level walk a folder is met first as an entry of its parent and
                    // later as "." of its own listing. The cache saves the second read when both
                    // spell the key alike.
                    const provider::FolderAttributes a =
                        fMultiLevel ? cached(prefixed + separator + sub.getName(),
                                             [&] { return sub.getAttributes(); })
                                    : sub.getAttributes();
                    fEntries.emplace_back(sub.getName(), a, text);
                }
            } catch (const InterruptException&) {
                throw;
            } catch (...) {
                // An entry whose attributes cannot be read is kept with its name alone. The read
                // comes before the append, so no second entry for it exists.
                fEntries.emplace_back(vfs::getName(entry), text);
            }
        }
    }

    // "." and ".." with the times of the folder and of its parent.
    void dots(const vfs::Folder& folder, const std::u16string& key,
              const std::shared_ptr<const std::u16string>& text) {
        boost::posix_time::ptime self;
        try {
            self = (fMultiLevel ? cached(key, [&] { return folder.getAttributes(); })
                                : folder.getAttributes())
                       .getLastModified();
        } catch (const vfs::Exception& e) {
            if (e.getErrorCode() == vfs::kErrorNotFound) {
                // The folder has vanished since it was listed, so it gets neither of the two
                // entries.
                return;
            }
            // Other failures leave the time unset and are noted, so that a later level does not
            // repeat a read that failed.
            remember(key);
        }
        boost::posix_time::ptime parent;
        // A root has no parent; its ".." entry is still added, with an unset time.
        if (folder.hasParent()) {
            const std::u16string parentKey =
                fs::detail::extract_parent_path(fs::detail::make_native_form(key, true));
            try {
                parent = (fMultiLevel ? cached(parentKey,
                                               [&] { return folder.getParent().getAttributes(); })
                                      : folder.getParent().getAttributes())
                             .getLastModified();
            } catch (const vfs::Exception&) {
                remember(parentKey);
            }
        }
        fEntries.emplace_back(u".", text, true, std::uint64_t{0}, self);
        fEntries.emplace_back(u"..", text, true, std::uint64_t{0}, parent);
    }

    template <class Read>
    provider::FolderAttributes cached(const std::u16string& key, Read read) {
        if (const auto it = fCache.find(key); it != fCache.end()) {
            return it->second;
        }
        // read() runs before the insertion, so a read that throws stores nothing. That is why
        // failures are noted separately through remember.
        return fCache.emplace(key, read()).first->second;
    }

    void remember(const std::u16string& key) {
        if (fMultiLevel) {
            // An existing key keeps its value, since emplace does not replace.
            fCache.emplace(key, provider::FolderAttributes(boost::posix_time::ptime(), false));
        }
    }

    std::u16string withPrefix(const std::u16string& text) const {
        // The network form is tested first because it begins with the shorter prefix too. For a
        // request under "\\?\UNC\", the text "\\srv\share" loses its two backslashes and becomes
        // "\\?\UNC\srv\share".
        if (fRequestedPath.compare(0, 8, u"\\\\?\\UNC\\") == 0) {
            // A text too short to hold the network name's two backslashes is
            // used as it is.
            return text.size() < 2 ? text : u"\\\\?\\UNC\\" + text.substr(2);
        }
        if (fRequestedPath.compare(0, 4, u"\\\\?\\") == 0) {
            return u"\\\\?\\" + text;
        }
        return text;
    }

    // Gives the folder text as the request spelled it, relative to the current folder where
    // possible. This is done for a per-folder function outside IRI style; other calls keep the
    // full text, as does any failure.
    std::u16string shortened(const std::u16string& text) const {
        if (fIriStyle || !fPerFolder) {
            return text;
        }
        try {
            const std::u16string cwd = fs::get_current_path();
            if (fRequestedPath.empty()) {
                // With the current folder "/w", the text "/w/a" becomes "a". "/wx" stays whole
                // because the character after the match is no separator, and so does "/w" itself.
                if (text.size() > cwd.size() && text.compare(0, cwd.size(), cwd) == 0) {
                    if (!cwd.empty() && filesystemSharedFcns::isPathSeparator(cwd.back())) {
                        return text.substr(cwd.size());  // a root: only its own text
                    }
                    if (filesystemSharedFcns::isPathSeparator(text[cwd.size()])) {
                        return text.substr(cwd.size() + 1);
                    }
                }
                return text;
            }
            // The search starts behind the current folder's length, so an equal text inside that
            // folder's own path is not taken. In "/w" the request "sub" turns "/w/sub/d" into
            // "sub/d".
            const std::size_t at = text.find(fRequestedPath, cwd.size());
            return at == std::u16string::npos ? text : text.substr(at);
        } catch (...) {
            return text;
        }
    }

    // Closes one target and tells whether it counts as found. The result is worked out first,
    // because handing the entries over empties the vector; without a function they stay and add up
    // over the levels.
    bool finish(const std::u16string& text, bool flag) {
        const bool result = !fEntries.empty() || flag;
        if (fPerFolder) {
            std::vector<FileNameWithStatLight> copy = fEntries;
            fPerFolder(copy, text, flag);
            // Emptied after the function has returned, so the next target starts afresh and no
            // entry is handed over twice.
            fEntries.clear();
        }
        return result;
    }

    std::vector<FileNameWithStatLight>& fEntries;
    // A reference to the caller's text, which must outlive the walk.
    const std::u16string& fRequestedPath;
    bool fIriStyle;
    bool fMultiLevel;
    PerFolderFunction fPerFolder;
    vfs::StorageSystemReference fStorage;
    // Folder attributes by prefixed path, used in multi-level walks alone. Unset attributes stand
    // for a read that failed.
    std::map<std::u16string, provider::FolderAttributes> fCache;
};

}  // namespace

bool ioGetDirListRecursive(const vfs::AbsoluteIRI& folder, std::u16string_view pattern,
                           std::vector<FileNameWithStatLight>& entries,
                           const std::u16string& requestedPath, bool iriStyle,
                           PerFolderFunction perFolder, const std::u16string& currentFolder) {
    // A slash in the pattern means that several levels may be visited, which is when caching
    // folder attributes pays off.
    const bool multiLevel = pattern.find(u'/') != std::u16string_view::npos;
    const vfs::ListingMemoScope memo;  // each folder read once per walk
    Walk walk(entries, requestedPath, iriStyle, multiLevel, perFolder);
    // The start folder must be on the descent before the walk begins, otherwise a link back to it
    // would be followed once more.
    walk.fDescent.insert(Walk::identity(folder));
    return walk.walk(folder, std::u16string(pattern), currentFolder);
}
