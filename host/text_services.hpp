#pragma once

#include <string>

namespace host {

// Installs the host's hooks (beep, file lookup), the window size of the
// terminal and the client's capabilities, before the first command.
void installTextServices();

// Writes output through the command window, a page at a time while paging
// is on: after each page it reads a key line from standard input (blank or
// space: next page, "a": next line, "q": quit the rest of the output).
void deliverPaged(const std::u16string& text);

}  // namespace host
