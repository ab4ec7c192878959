#pragma once

// Inside the library: how path texts map onto this system's names.

#include <string>

#include <fl/filesystem/operations.hpp>

namespace fl::filesystem::impl {

// The errno the test seam injects for this call, 0 for none.
int injected(testing::operation op, const std::string& osName);
bool is_letter(char16_t c);
char16_t upper(char16_t c);
// The name this system knows the entry by; false with the errno to report
// when the text names nothing here (NUL inside, lone surrogate, a drive or
// network name that does not exist).
bool to_os_path(const ustring& text, std::string& out, int& error);
bool narrow_os_path(const char* name, std::string& out, int& error);
// A system name as a path text of the current style.
ustring from_os_path(const std::string& osName);

}  // namespace fl::filesystem::impl
