#pragma once

#include <exception>
#include <functional>
#include <iosfwd>
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace host {

// Where a command writes its answer and its errors (UTF-8 text); the host
// hands both to the library's command-window streams after the command.
struct Output {
    std::ostream& out;
    std::ostream& err;
    // The rest of the line after the command's name, as typed (from its
    // first non-blank).
    std::string rest;
};

using Words = std::vector<std::string>;
// A command gets the words after its name; it returns false when it did not
// understand them (the host then prints a usage error).
using Command = std::function<bool(const Words& args, Output& io)>;

// `text` as the host echoes it to a terminal: every control character (C0,
// DEL, C1) as a visible escape ("\0" for NUL, else "\x1b" and the like), so
// that what a user typed cannot send escape sequences to the terminal. With
// keepLineEnds, line ends stay (for the library's own multi-line texts);
// with keepTabs, tabs stay (for text that a layout treats).
std::string visible(std::string_view text, bool keepLineEnds = false, bool keepTabs = false);

// Drops the CR of a CR LF line end from a line read without its LF.
void dropCarriageReturn(std::string& line);

// An error of the library as "IDENTIFIER: MESSAGE", its outside text (names
// in the message) shown as visible() does, line ends kept.
void printIdentifiedError(std::ostream& err, std::string_view id, std::string_view message);

// An error as the user is shown it: the library's errors as
// "IDENTIFIER: text", with the catalog's text and its arguments; any other
// exception as its text. Control characters are escaped, the text's own line
// ends kept.
std::string errorText(const std::exception& e);
// The line (without its end) of an error: errorText, with "error: " before a
// text that has no identifier.
std::string errorLine(const std::exception& e);

// The host's commands by name.
std::map<std::string, Command>& commands();

// Registers a command at load (one static object per command).
struct CommandRegistration {
    CommandRegistration(const char* name, Command command);
};

}  // namespace host
