#pragma once

#include <ios>

namespace foundation::core::io::detail {

// imbue_utf16 for a stream that basic_ios::init has just set up and that has
// no buffer yet: the same end state, without the imbue's locale copies and
// callbacks when the stream has the classic locale (the global one, unless
// someone changed it).
void imbue_new_utf16(std::basic_ios<char16_t>& stream);

}  // namespace foundation::core::io::detail
