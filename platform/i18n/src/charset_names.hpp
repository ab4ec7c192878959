#pragma once

#include <optional>
#include <string>

namespace fl::i18n::detail {

// The name a character set is known by here: its MIME name when it has one,
// else its IANA name, else ICU's own. Nothing for a name ICU does not know
// (null and empty included).
std::optional<std::string> canonical_charset_name(const char* name);

}  // namespace fl::i18n::detail
