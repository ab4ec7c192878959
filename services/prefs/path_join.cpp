/*
 * Passes a folder and a name on to ioFullFileName, with an empty string in place of a null one.
 */
#include "services/prefs/path_join.hpp"

#include "services/filesystem/full_file_name.hpp"

namespace services::prefs {

void prefsFullFileName(char* output, std::size_t outputSize, const char* folder, const char* name) {
    ioFullFileName(output, outputSize, folder ? folder : "", name ? name : "");
}

}  // namespace services::prefs
