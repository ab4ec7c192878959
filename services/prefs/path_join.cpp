#include "services/prefs/path_join.hpp"

#include <cstring>

#include "services/common/user_error.hpp"
#include "services/prefs/prefs_errors.hpp"

namespace services::prefs {

void prefsFullFileName(char* output, std::size_t outputSize, const char* folder, const char* name) {
    const std::string joined = joinPath<std::string>(folder ? folder : "", name ? name : "");
    if (joined.size() >= outputSize) {
        foundation::core::except::Exception<ORVANE::services::filenameTooLong> error(
            ORVANE::services::filenameTooLong(), "ORVANE:fileio:filenameTooLong");
        matrix::detail::do_legacy_ox_error(error);
        throw error;
    }
    std::memcpy(output, joined.c_str(), joined.size() + 1);
}

}  // namespace services::prefs
