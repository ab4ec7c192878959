#pragma once

// Folder contents: the directory iterator, the wildcard matching context and
// the narrow find-file functions. "." and ".." are yielded like any other
// entry; entries come in the system's order.

#include <memory>
#include <string>

#include <fl/filesystem/operations.hpp>
#include <fl/filesystem/path.hpp>
#include <platform/api.hpp>

namespace fl::filesystem {

// Which names match a wildcard pattern ("*" any run, "?" one unit): letter
// case counts in the POSIX style; ASCII letters match either case in the
// Windows style.
class KQ_PLATFORM_API orvane_pattern_string_context {
  public:
    explicit orvane_pattern_string_context(const ustring& pattern);
    bool matches(const ustring& name) const;

  private:
    ustring fPattern;
    int fFlags;
};

// One entry of a folder.
class KQ_PLATFORM_API upath_directory_entry {
  public:
    upath_directory_entry() = default;
    upath_directory_entry(ustring folder, ustring name, file_type type);
    const ustring& filename() const noexcept { return fName; }
    ustring full_pathname() const;
    // The kind the folder reports (a link is a symlink_file); may throw.
    file_type type() const;
    // The status of the entry, a link followed; may throw.
    file_status status() const;

  private:
    ustring fFolder;
    ustring fName;
    file_type fType = file_type::status_error;
};

namespace detail {

// Walks one folder. Not open when the folder cannot be read or every
// (matching) entry has been visited. The flags and the initialization mode
// are taken for the callers' sake and select nothing here.
class KQ_PLATFORM_API upath_directory_iterator_impl {
  public:
    upath_directory_iterator_impl(const ustring& folder, int initialization_mode, bool flag);
    upath_directory_iterator_impl(const ustring& folder,
                                  const orvane_pattern_string_context& context, bool flag,
                                  int initialization_mode, bool second_flag);
    ~upath_directory_iterator_impl();
    upath_directory_iterator_impl(const upath_directory_iterator_impl&) = delete;
    upath_directory_iterator_impl& operator=(const upath_directory_iterator_impl&) = delete;

    bool is_open() const noexcept;
    const upath_directory_entry& entry() const noexcept { return fEntry; }
    // Moves to the next (matching) entry; throws SystemError when reading
    // the folder fails part way.
    void increment();

  private:
    struct State;
    std::unique_ptr<State> fState;
    upath_directory_entry fEntry;
};

}  // namespace detail

namespace os {

// The narrow find-file functions. The search text is a folder followed by
// a name pattern ("dir/*.q"); "*.*" matches every name, "." and ".." are
// delivered. No entry has a short (8.3) name here.
struct find_data {
    unsigned attributes = 0;  // 0x10 for a folder
    std::string name;
    std::string short_name;
};
inline constexpr unsigned attribute_directory = 0x10;
struct find_handle;
// Null when nothing can be searched or nothing matches.
KQ_PLATFORM_API find_handle* find_first_file(const char* search, find_data& data);
// False at the end.
KQ_PLATFORM_API bool find_next_file(find_handle* handle, find_data& data);
KQ_PLATFORM_API void find_close(find_handle* handle);

}  // namespace os

}  // namespace fl::filesystem
