#pragma once

// Release-specific path pieces. Every per-user folder of this release lies
// below a product folder and a release folder: "orvane/V3107k".

#include <filesystem>
#include <string>
#include <string_view>

#include <platform/api.hpp>

namespace foundation::paths {

// The release name of this build ("V3107k").
KQ_PLATFORM_API const std::u16string& releaseName();

// The relative path "orvane/<release>", followed by `text` as a further
// path element when it is not empty ("orvane/V3107k/text").
KQ_PLATFORM_API std::filesystem::path getOrvaneSuffixPath(std::u16string_view text);

}  // namespace foundation::paths
