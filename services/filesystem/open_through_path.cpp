/*
 * Opens a file by its own name and through the search path, in the order the caller chooses, and
 * reports the stream, the found name and an error number. The public function checks the name and
 * puts its absolute form into `found`, then Attempts does the opening and writes through
 * references to the caller's `found` and `error`.
 */
#include <cerrno>

#include <fl/filesystem/operations.hpp>
#include <fl/filesystem/path.hpp>
#include <services/filesystem/filesystemSharedFcns.hpp>
#include <services/filesystem/reserved_names.hpp>
#include <services/filesystem/search_path.hpp>

namespace fs = fl::filesystem;

namespace filesystemSharedFcns {

namespace {

// One call's attempts: they share the mode, the found name, the error
// number and whether the final errno is still to be recorded.
struct Attempts {
    const std::string mode;
    std::u16string& found;
    int& error;
    bool recordErrno = true;
    std::FILE* stream = nullptr;

    // An attempt that Ctrl-C cut short ends the attempts.
    bool interrupted() const { return !recordErrno && error == EINTR; }

    void openIfNotFolder(const std::u16string& name) {
        if (interrupted()) {
            return;
        }
        if (isDir(name) || endsInDotOrDotDot(name)) {
            // recordErrno stays true here, so the last step of the public function copies EISDIR
            // into `error` unless a later attempt replaces it.
            errno = EISDIR;
            return;
        }
        stream = fs::fopen(name, mode);
        if (!stream) {
            // Stored at once, because later calls may change errno before the end.
            error = errno;
            recordErrno = false;
        }
    }

    void openIfAbsolute(const std::u16string& name) {
        const fs::basic_path path(name, true);
        if (fs::detail::is_absolute(path.string())) {
            openIfNotFolder(name);
        }
    }

    // Read modes only, never for a rooted name, and only when the absolute
    // form differs from the name.
    void openThroughSearchPath(const std::u16string& name) {
        if (mode.empty() || mode.front() != 'r' || interrupted()) {
            return;
        }
        if (!name.empty() && name.front() == fs::upath_constant::PATHNAME_SEPARATOR.front()) {
            return;
        }
        // `found` still holds the absolute form at this point, so the caller has to fill it before
        // the attempts begin.
        if (found == name) {
            return;
        }
        if (services::filesystem::findFirstFileNameW(name, false, found)) {
            // The lookup gave a new name to open, so the earlier failure is dropped and the errno
            // left by this open is the one recorded.
            recordErrno = true;
            error = 0;
            stream = fs::fopen(found, mode);
        }
    }
};

}  // namespace

std::FILE* openFileThroughFullPathOrCWDThenOVPath(const std::u16string& name,
                                                  const std::string& mode, std::u16string& found,
                                                  int& error, bool searchPathFirst) {
    // A name ending in a separator means a folder; like an empty one it returns null and leaves
    // `error` as it was.
    if (name.empty() || isPathSeparator(name.back())) {
        return nullptr;
    }
    if (name.find(u'\0') != std::u16string::npos) {
        // Checked as one text, it would be opened as another.
        errno = EINVAL;
        error = EINVAL;
        return nullptr;
    }
    if (ioIs_DOS_name(name)) {
        error = -1;
        return nullptr;
    }
    std::u16string work = name;
    replaceSlashesOnWindows(work);
    // The long-path prefix tells Windows to take the name literally, so it is neither made
    // absolute here nor stripped of dots at the end.
    const bool longPath = fs::detail::has_long_path_prefix(work);
    if (longPath) {
        found = work;
    } else {
        try {
            found = fs::absolute(work, u"");
        } catch (const fs::SystemError& e) {
            error = e.code();
            return nullptr;
        } catch (...) {
            error = errno;
            return nullptr;
        }
    }

    Attempts a{mode, found, error};
    if (!searchPathFirst) {
        a.openIfNotFolder(work);
        if (!a.stream) {
            a.openThroughSearchPath(work);
        }
    } else {
        a.openIfAbsolute(work);
        const std::u16string saved = found;
        if (!a.stream) {
            a.openThroughSearchPath(work);
        }
        // The plain name comes last, and just when the lookup supplied no other name. `found` then
        // becomes the absolute form on success and empty on failure.
        if (!a.stream && (found.empty() || found == saved)) {
            a.openIfNotFolder(work);
            found = a.stream ? saved : std::u16string();
        }
    }
    if (!found.empty() && !longPath) {
        // Single dots go first, otherwise a ".." after "." would remove the dot instead of the
        // folder before it.
        handleSingleDots(found);
        handleDotDots(found);
    }
    if (a.recordErrno) {
        error = errno;
    }
    return a.stream;
}

}  // namespace filesystemSharedFcns
