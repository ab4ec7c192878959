#pragma once

#include <span>
#include <string>
#include <string_view>

namespace services::container {

// Whether the path, lower-cased by Unicode's rules, ends with one of the
// extensions (lower-case ASCII, each beginning with ".").
bool hasExtension(const std::u16string& path, std::span<const std::string_view> extensions);

inline constexpr std::string_view kPfileExtensions[] = {".p"};
inline constexpr std::string_view kCodeFileExtensions[] = {".q", ".ovx", ".qapp", ".ovapp", ".tfx"};

}  // namespace services::container
