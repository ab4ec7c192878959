/*
 * Builds the relative folder path of this release from fixed pieces.
 */
#include <foundation/paths/paths.hpp>

namespace foundation::paths {

const std::u16string& releaseName() {
    static const std::u16string name = u"V3107k";
    return name;
}

std::filesystem::path getOrvaneSuffixPath(std::u16string_view text) {
    std::filesystem::path suffix = std::filesystem::path(u"orvane") / releaseName();
    // Appending an empty element would leave a trailing separator, "orvane/V3107k/".
    if (!text.empty()) {
        suffix /= std::filesystem::path(std::u16string(text));
    }
    return suffix;
}

}  // namespace foundation::paths
