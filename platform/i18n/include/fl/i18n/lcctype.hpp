#pragma once

#include <string_view>

#include <platform/api.hpp>

namespace fl::i18n::lcctype {

// Compares two UTF-16 texts without regard to ASCII letter case ('A' to 'Z'
// equal 'a' to 'z'; every other unit compares by its value): 0 when equal,
// below 0 when a sorts first, above 0 otherwise.
KQ_PLATFORM_API int strcasecmp(std::u16string_view a, std::u16string_view b) noexcept;

}  // namespace fl::i18n::lcctype
