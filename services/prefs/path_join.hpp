#pragma once

// Joining a folder and a file name in native form.

#include <cstddef>
#include <string>

namespace services::prefs {

// `folder` "/" `name`: one separator between them (a folder's trailing
// separators are dropped, except the root's); an empty folder gives the name,
// an empty name the folder.
template <class Text>
Text joinPath(Text folder, const Text& name) {
    if (folder.empty()) {
        return name;
    }
    if (name.empty()) {
        return folder;
    }
    while (folder.size() > 1 && folder.back() == '/') {
        folder.pop_back();
    }
    if (folder.back() != '/') {
        folder.push_back('/');
    }
    return folder + name;
}

// The joined name copied with its NUL into `output` (capacity `outputSize`
// bytes). A name that does not fit raises ORVANE:fileio:filenameTooLong and
// leaves `output` as it was.
void prefsFullFileName(char* output, std::size_t outputSize, const char* folder, const char* name);

}  // namespace services::prefs
