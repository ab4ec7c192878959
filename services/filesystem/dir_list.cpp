/*
 * Lists folders in two forms: blocks of zero-terminated names with an optional parallel array of
 * modes, and vectors of FileNameWithStat records. For the blocks, ModePair values are collected
 * and handed to flatten, which sorts them and lays out both arrays. The vector form appends to the
 * caller's records and sorts after a walk. The char version uses the find_first_file and
 * find_next_file calls, the others a directory iterator. In the iterator versions an error during
 * the walk gives a shorter listing, while an interrupt caught there is passed on.
 */
#include <services/filesystem/dir_list.hpp>

#include <algorithm>
#include <cstring>
#include <exception>

#include <fl/filesystem/directory.hpp>
#include <fl/filesystem/path.hpp>
#include <fl/i18n/convert.hpp>
#include <services/filesystem/filesystemSharedFcns.hpp>
#include <ut/interrupt.hpp>
#include <ut/malloc.hpp>
#include <ut/malloc_check.hpp>
#include <ut/pattern_match.hpp>

namespace fs = fl::filesystem;

namespace {

// Keeping the name and mode in one record lets the sort move them together.
template <class Name>
struct ModePair {
    Name name;
    unsigned short mode;
};

// Name order: std::basic_string compares char16_t units, and char as
// unsigned bytes, which is exactly the order wanted.
template <class Records>
void sortRecords(Records& records) {
    std::sort(records.begin(), records.end(),
              [](const auto& a, const auto& b) { return a.name < b.name; });
}

// The modes array and the name block of sorted pairs; the block's end is
// one more 0 unit. `minimum` is the block length of an empty listing.
template <class Char, class Name>
Char* flatten(std::vector<ModePair<Name>>& pairs, unsigned short** modes, std::size_t minimum) {
    // Sorting comes before both arrays are written, so that modes[i] belongs to the i-th name in
    // the block.
    sortRecords(pairs);
    // An empty listing leaves *modes as the caller set it.
    if (modes && !pairs.empty()) {
        auto* m = static_cast<unsigned short*>(utMallocWithCheck(pairs.size() * sizeof(short)));
        for (std::size_t i = 0; i < pairs.size(); ++i) {
            m[i] = pairs[i].mode;
        }
        *modes = m;
    }
    // Starts at 1 for the closing 0. The names "a" and "bc" need 1 + 2 + 3 = 6 units: a 0 b c 0 0.
    std::size_t units = 1;
    for (const auto& p : pairs) {
        units += p.name.size() + 1;
    }
    units = std::max(units, minimum);
    auto* block = static_cast<Char*>(utMalloc(units * sizeof(Char)));
    if (!block) {
        throw std::bad_alloc();
    }
    Char* out = block;
    for (const auto& p : pairs) {
        out = std::copy(p.name.begin(), p.name.end(), out);
        *out++ = 0;
    }
    // After a listing with names this writes the one closing 0; for an empty listing it zeroes the
    // whole minimum length.
    std::fill(out, block + units, Char(0));
    return block;
}

// "a*.*b" becomes "a*b": every "*.*" that leaves something after it
// collapses to "*", from the last one back.
std::string collapseStarDotStar(std::string pattern) {
    // The size test keeps size() - 3 from wrapping around on short patterns.
    while (pattern.size() > 2) {
        // The search may start at the last three characters, so "*.*" alone becomes "*".
        const std::size_t at = pattern.rfind("*.*", pattern.size() - 3);
        if (at == std::string::npos) {
            break;
        }
        // The second star stays and can complete an earlier "*.*": "a*.*.*b" becomes "a*.*b" and
        // then "a*b". Each round removes two characters, so the loop ends.
        pattern.erase(at, 2);
    }
    return pattern;
}

}  // namespace

fs::file_status FileNameWithStat::defaultStatus() {
    const boost::posix_time::ptime none;
    return fs::file_status(fs::file_status::file_not_found, fs::file_status::no_perms, none, none,
                           none, 0);
}

FileNameWithStat::FileNameWithStat(std::u16string n, const fs::file_status& s,
                                   std::shared_ptr<void> shared)
    : name(std::move(n)), status(s), sharedData(std::move(shared)) {}

FileNameWithStat::FileNameWithStat(const fs::upath_directory_entry& entry)
    : status(defaultStatus()) {
    try {
        status = entry.status();
    } catch (...) {
        // The entry is still listed, with the default status.
    }
    // This read is outside the try: an entry whose name cannot be read makes the constructor
    // throw, unlike one whose status cannot be read.
    name = entry.filename();
}

FileNameWithStatLight::FileNameWithStatLight(std::u16string n,
                                             std::shared_ptr<const std::u16string> f,
                                             bool folderFlag, Size s,
                                             boost::posix_time::ptime modified, bool final)
    : name(std::move(n)),
      folder(std::move(f)),
      isFolder(folderFlag),
      size(s),
      lastModified(modified),
      finalFlag(final) {}

FileNameWithStatLight::FileNameWithStatLight(const char16_t* n,
                                             std::shared_ptr<const std::u16string> f,
                                             bool folderFlag, Size s,
                                             boost::posix_time::ptime modified, bool final)
    : FileNameWithStatLight(std::u16string(n), std::move(f), folderFlag, s, modified, final) {}

void sortByName(std::vector<FileNameWithStat>& records) {
    sortRecords(records);
}

void sortByName(std::vector<FileNameWithStatLight>& records) {
    sortRecords(records);
}

char* ioGetDirListWithModes(const char* name, unsigned int, unsigned short** modes,
                            CurrentWorkingFolderRef cwf) {
    std::vector<char> folderBuffer(std::strlen(name) + 2);
    const char* filePart = filesystemSharedFcns::separatePathName(name, folderBuffer.data());
    std::string folder = folderBuffer.data();
    char separator;
    if (filePart == name) {
        // No folder part: the host's current folder, else the process's.
        folder = fl::i18n::ustring_to_path(cwf ? cwf->getPathText() : fs::get_current_path());
        separator = static_cast<char>(fs::upath_constant::PATHNAME_SEPARATOR.front());
    } else {
        // Takes the separator just as the caller typed it. Index -1 is valid because the file part
        // starts past the beginning of name here.
        separator = filePart[-1];
    }
    // A folder that is only the separator gets no second one: "/" and "x" give "/x", not "//x".
    if (!(folder.size() == 1 && folder[0] == separator)) {
        folder += separator;
    }

    std::string search = folder + filePart;
    std::string pattern = filePart;
    if (pattern.empty()) {
        search += '*';
    } else if (pattern.back() == '.') {
        pattern.pop_back();
    }
    pattern = collapseStarDotStar(pattern);

    std::vector<ModePair<std::string>> pairs;
    fs::os::find_data data;
    if (fs::os::find_handle* h = fs::os::find_first_file(search.c_str(), data)) {
        do {
            // A search can hit an entry through its short name, as "*.htm" may find "page.html",
            // so an entry that has one must also match by its long name. The continue goes to the
            // loop condition, so the next entry is still fetched.
            if (!data.short_name.empty() &&
                !utPatternMatch(pattern.c_str(), data.name.c_str(), 0)) {
                continue;
            }
            pairs.push_back({data.name, (data.attributes & fs::os::attribute_directory)
                                            ? kModeFolder
                                            : kModeOther});
        } while (fs::os::find_next_file(h, data));
        fs::os::find_close(h);
    }
    // No entries gives a null pointer here, while the char16_t version returns a block of two
    // zeros.
    if (pairs.empty()) {
        return nullptr;
    }
    return flatten<char>(pairs, modes, 1);
}

char* ioGetDirList(const char* name, unsigned int unused, CurrentWorkingFolderRef cwf) {
    return ioGetDirListWithModes(name, unused, nullptr, cwf);
}

char16_t* ioGetDirListWithModes(const std::u16string& folder, unsigned short** modes) {
    std::vector<ModePair<std::u16string>> pairs;
    try {
        const std::u16string path = (!folder.empty() && folder.front() == u'~')
                                        ? fs::detail::make_native_form(folder, true)
                                        : folder;
        // An empty folder is not taken as the current one; it yields the empty listing.
        if (!path.empty()) {
            for (fs::detail::upath_directory_iterator_impl it(path, 1, true); it.is_open();
                 it.increment()) {
                unsigned short mode = kModeOther;
                try {
                    // The full status is asked for only when the type is neither folder nor
                    // regular file, which spares that call for ordinary entries.
                    const fs::file_type type = it.entry().type();
                    if (type == fs::file_status::directory_file) {
                        mode = kModeFolder;
                    } else if (type != fs::file_status::regular_file &&
                               it.entry().status().is_directory()) {
                        mode = kModeFolder;  // a link to a folder
                    }
                } catch (...) {
                    // An unreadable kind lists as "other".
                }
                pairs.push_back({it.entry().filename(), mode});
            }
        }
    } catch (const Dunmarrow::System::InterruptException&) {
        throw;  // the user's interrupt ends the listing
    } catch (...) {
        // A folder that cannot be read gives what was collected.
    }
    // The minimum of 2 makes an empty listing two 0 units, so the result is a readable block even
    // then.
    return flatten<char16_t>(pairs, modes, 2);
}

void ioGetDirList(const std::u16string& pattern, std::vector<FileNameWithStat>& entries,
                  bool wildcardOnly) {
    const fs::basic_path native(pattern, true);
    // A pattern without a folder part is listed in the current folder; if that cannot be found,
    // entries stays as it was.
    std::u16string folder = fs::detail::extract_parent_path(native.string());
    if (folder.empty()) {
        try {
            folder = fs::get_current_path();
        } catch (...) {
            return;
        }
    }
    const std::u16string namePart = fs::detail::extract_filename(native.string());
    // An entry that exists under the literal text wins over the wild card: if a file is really
    // named "a*", it alone is added and no walk takes place.
    if (!wildcardOnly) {
        fs::file_status status = FileNameWithStat::defaultStatus();
        try {
            status = fs::symlink_status(pattern);
        } catch (const fs::SystemError&) {
            // Counts as not there; AccessDenied is a SystemError too.
        } catch (...) {
            return;
        }
        // Reached with the default status after a SystemError, which does not count as existing,
        // so the wild-card walk still gets its turn.
        if (status.exists()) {
            entries.emplace_back(namePart, status);
            return;
        }
    }
    // Without a wild card the literal name was the sole candidate. With wildcardOnly set, such a
    // pattern adds nothing.
    if (pattern.find(fs::upath_constant::WILD_CARD.view()) == std::u16string::npos) {
        return;
    }
    try {
        const fs::orvane_pattern_string_context context(namePart);
        for (fs::detail::upath_directory_iterator_impl it(
                 fs::detail::make_native_form(folder, true), context, true, 0, true);
             it.is_open(); it.increment()) {
            entries.emplace_back(it.entry());
        }
    } catch (const Dunmarrow::System::InterruptException&) {
        // Sorted before the rethrow, so a caller that catches the interrupt finds the partial
        // listing in order.
        sortRecords(entries);
        throw;  // the user's interrupt ends the listing
    } catch (...) {
        // The walk ends here; what it appended stays.
    }
    // Sorts the whole vector, so records the caller had in it beforehand are mixed in by name.
    sortRecords(entries);
}
