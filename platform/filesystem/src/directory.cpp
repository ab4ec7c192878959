/*
 * Lists folders two ways: through an iterator with UTF-16 names, and through narrow find-first,
 * find-next and close calls. Both map the folder name to the system's form, ask the fault seam,
 * open the folder and at once read up to the first fitting entry, so an open iterator or a
 * non-null handle already comes with a result. The directory stream is the only position either
 * one keeps. A find handle belongs to the caller from find_first_file until find_close.
 */
#include <fl/filesystem/directory.hpp>

#include <dirent.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <optional>

#include <fl/i18n/convert.hpp>
#include <ut/pattern_match.hpp>

#include "os_path.hpp"

namespace fl::filesystem {

namespace {

int caseFlags() {
    return windows_style() ? kUtPatternIgnoreCase : 0;
}

file_type type_of(unsigned char d_type) {
    switch (d_type) {
        case DT_REG:
            return file_type::regular_file;
        case DT_DIR:
            return file_type::directory_file;
        case DT_LNK:
            return file_type::symlink_file;
        case DT_UNKNOWN:
            return file_type::status_error;  // asked of the system when wanted
        default:
            return file_type::other_file;
    }
}

}  // namespace

orvane_pattern_string_context::orvane_pattern_string_context(const ustring& pattern)
    : fPattern(pattern), fFlags(caseFlags()) {}

bool orvane_pattern_string_context::matches(const ustring& name) const {
    return utPatternMatch16(fPattern, name, fFlags);
}

upath_directory_entry::upath_directory_entry(ustring folder, ustring name, file_type type)
    : fFolder(std::move(folder)), fName(std::move(name)), fType(type) {}

ustring upath_directory_entry::full_pathname() const {
    ustring full = fFolder;
    detail::concatenate_pathname(full, fName, true);
    return full;
}

// status_error doubles as the mark for a kind the folder did not report. The answer is not stored,
// so each call on such an entry asks the system again and can report file_not_found once the entry
// is gone.
file_type upath_directory_entry::type() const {
    return fType != file_type::status_error ? fType : symlink_status(full_pathname()).type;
}

file_status upath_directory_entry::status() const {
    return fl::filesystem::status(full_pathname());
}

namespace detail {

// A non-null dir is also what makes the iterator open, so whoever closes the stream early must
// null the pointer, or the destructor closes it twice.
struct upath_directory_iterator_impl::State {
    DIR* dir = nullptr;
    ustring folder;
    std::optional<orvane_pattern_string_context> context;
    ~State() {
        if (dir) {
            ::closedir(dir);
        }
    }
};

upath_directory_iterator_impl::upath_directory_iterator_impl(const ustring& folder, int, bool)
    : fState(std::make_unique<State>()) {
    fState->folder = folder;
    std::string os;
    int error = 0;
    // A name that cannot be mapped, an injected fault or a failed opendir all leave dir null;
    // increment() then returns at once and the iterator is simply not open, without an exception.
    if (impl::to_os_path(folder, os, error) &&
        impl::injected(testing::operation::status, os) == 0) {
        fState->dir = ::opendir(os.c_str());
    }
    increment();
}

upath_directory_iterator_impl::upath_directory_iterator_impl(
    const ustring& folder, const orvane_pattern_string_context& context, bool flag,
    int initialization_mode, bool)
    : upath_directory_iterator_impl(folder, initialization_mode, flag) {
    // The delegated constructor has already read one entry with no pattern set, so that entry is
    // tested here by hand. With "*.q" and a folder that yields "." and then "a.q", "." is loaded
    // first, fails the test, and increment() goes on to "a.q".
    fState->context = context;
    if (is_open() && !context.matches(fEntry.filename())) {
        increment();
    }
}

upath_directory_iterator_impl::~upath_directory_iterator_impl() = default;

bool upath_directory_iterator_impl::is_open() const noexcept {
    return fState->dir != nullptr;
}

void upath_directory_iterator_impl::increment() {
    while (fState->dir) {
        // readdir returns null both at the end and on failure; only an errno cleared beforehand
        // tells them apart.
        errno = 0;
        const dirent* d = ::readdir(fState->dir);
        if (!d) {
            // Saved before closedir, which may overwrite errno.
            const int error = errno;
            ::closedir(fState->dir);
            fState->dir = nullptr;
            if (error != 0) {
                throw SystemError(error, fState->folder);
            }
            return;
        }
        ustring name = i18n::path_to_ustring(d->d_name);
        if (fState->context && !fState->context->matches(name)) {
            continue;
        }
        fEntry = upath_directory_entry(fState->folder, std::move(name), type_of(d->d_type));
        return;
    }
}

}  // namespace detail

namespace os {

struct find_handle {
    DIR* dir = nullptr;
    std::string folder;
    std::string pattern;
    ~find_handle() {
        if (dir) {
            ::closedir(dir);
        }
    }
};

namespace {

bool next_match(find_handle* h, find_data& data) {
    const int flags = caseFlags();
    while (const dirent* d = ::readdir(h->dir)) {
        // "*.*" is handled apart because, as a plain wildcard, it would demand a dot and miss a
        // name such as "README".
        if (h->pattern != "*.*" && !utPatternMatch(h->pattern.c_str(), d->d_name, flags)) {
            continue;
        }
        data.name = d->d_name;
        data.short_name.clear();
        struct stat st {};
        const std::string full = h->folder.empty() ? data.name : h->folder + "/" + data.name;
        const bool folder =
            d->d_type == DT_DIR ||
            (d->d_type == DT_UNKNOWN && ::stat(full.c_str(), &st) == 0 && S_ISDIR(st.st_mode));
        data.attributes = folder ? attribute_directory : 0;
        return true;
    }
    return false;
}

}  // namespace

find_handle* find_first_file(const char* search, find_data& data) {
    std::string text(search ? search : "");
    std::size_t cut = std::string::npos;
    for (std::size_t i = text.size(); i > 0; --i) {
        const char c = text[i - 1];
        if (c == '/' || (windows_style() && (c == '\\' || c == ':'))) {
            cut = i - 1;
            break;
        }
    }
    auto h = std::make_unique<find_handle>();
    std::string folder = cut == std::string::npos ? "." : text.substr(0, cut + 1);
    h->pattern = cut == std::string::npos ? text : text.substr(cut + 1);
    int error = 0;
    if (!impl::narrow_os_path(folder.c_str(), h->folder, error) ||
        impl::injected(testing::operation::status, h->folder) != 0) {
        return nullptr;
    }
    h->dir = ::opendir(h->folder.c_str());
    if (!h->dir || !next_match(h.get(), data)) {
        return nullptr;
    }
    // Until here every early return frees the handle and closes its stream; from here the caller
    // owns it.
    return h.release();
}

bool find_next_file(find_handle* handle, find_data& data) {
    return handle && next_match(handle, data);
}

void find_close(find_handle* handle) {
    delete handle;
}

}  // namespace os

}  // namespace fl::filesystem
