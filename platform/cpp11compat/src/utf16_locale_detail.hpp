#pragma once

#include <ios>

namespace foundation::core::io::detail {

// imbue_utf16 for a stream that basic_ios::init has just set up and that has
// no buffer yet: the same end state, without the imbue's locale copies and
// callbacks when the stream has the classic locale (the global one, unless
// someone changed it).
void imbue_new_utf16(std::basic_ios<char16_t>& stream);

// For a stream whose constructor left basic_ios::init out: the state that
// init, imbue_new_utf16 and rdbuf(buffer) would leave, the buffer not imbued.
void start_new_utf16(std::basic_ios<char16_t>& stream, std::basic_streambuf<char16_t>* buffer);

}  // namespace foundation::core::io::detail
