#pragma once

#include <cstddef>
#include <ostream>
#include <string>

namespace services::container {

// The plain-text reader's decoding of a file's bytes under its name: the
// detected character set, the not-UTF-8 warning, the conversion, the
// byte-order mark and the Shift_JIS control character.
std::u16string decodePlainText(const char* bytes, std::size_t count, const std::u16string& name,
                               std::ostream& diagnostics);

}  // namespace services::container
