#pragma once

#include <string>

namespace host {

// Installs the host's hooks (beep, file lookup), the window size of the
// terminal and the client's capabilities, before the first command.
void installTextServices();

// Writes one output through the command window, a page at a time while
// paging is on: after each page it reads a key line from standard input
// (blank or space: next page, "a": next line, "q": quit the rest of the
// output). The output may come in pieces (a file streamed): the page count
// runs on across them.
class PagedOutput {
  public:
    PagedOutput();
    ~PagedOutput();
    PagedOutput(const PagedOutput&) = delete;
    PagedOutput& operator=(const PagedOutput&) = delete;

    // Writes the next piece; false once the user quit the output.
    bool write(const std::u16string& text);

  private:
    bool fPaging;
    bool fQuit = false;
    bool fAtLineStart = true;
    unsigned long long fAllowed = 0;
};

// One output written whole through a PagedOutput.
void deliverPaged(const std::u16string& text);

}  // namespace host
