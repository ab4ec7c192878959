/*
 * Tells whether a name means a reserved device. The UTF-16 form asks the file system library,
 * while the narrow form compares the last component itself, ignoring case.
 */
#include <services/filesystem/reserved_names.hpp>

#include <cctype>
#include <cstring>
#include <string_view>

#include <fl/filesystem/operations.hpp>

bool ioIs_DOS_name(const std::u16string& name) {
    return fl::filesystem::validate_pathname(name, fl::filesystem::check_reserved_device) ==
           fl::filesystem::check_reserved_device;
}

bool ioIs_DOS_name(const char* name) {
    if (name == nullptr) {
        return false;
    }
    std::string_view last(name);
    if (const auto slash = last.rfind('\\'); slash != std::string_view::npos) {
        last.remove_prefix(slash + 1);
    }
    // Text from the first dot on does not matter: "C:\x\NUL.txt" is judged as "NUL".
    last = last.substr(0, last.find('.'));
    auto is = [&](const char* word) {
        const std::size_t n = std::strlen(word);
        if (last.size() < n) {
            return false;
        }
        for (std::size_t i = 0; i < n; ++i) {
            if (std::tolower(static_cast<unsigned char>(last[i])) != word[i]) {
                return false;
            }
        }
        return true;
    };
    // `is` compares beginnings, so the length test is what keeps "console" from matching "con".
    if (last.size() == 3) {
        return is("con") || is("prn") || is("nul") || is("aux");
    }
    return last.size() == 4 && (is("com") || is("lpt")) && last[3] >= '1' && last[3] <= '9';
}
