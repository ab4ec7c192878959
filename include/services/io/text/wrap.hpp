#pragma once

// Text measured in display columns and wrapped, or cut with an ellipsis, to a
// width.

#include <cstddef>
#include <string>

#include <services/export.hpp>

// Wraps `text` to `width` columns (-1: the command window's width). In
// single-line mode the text is kept on one line instead: tabs (and, with the
// desktop, line ends) are drawn visibly, and a text that does not fit or goes
// on past its first line is cut and ends in the front end's ellipsis.
SERVICES_API std::u16string ioWrapString(const std::u16string& text, int width, bool singleLine,
                                         bool desktop);
SERVICES_API std::u16string ioWrapString(const char16_t* text, std::size_t length, int width,
                                         bool singleLine, bool desktop);

// The width of the text in single-line mode with no column limit (a line end
// without the desktop ends it there and adds the ellipsis' width); markup takes
// no columns when `hotlinks` says the output shows hyperlinks.
SERVICES_API double ioWrappedLength(const std::u16string& text, bool hotlinks);
SERVICES_API double ioWrappedLength(const char16_t* text, std::size_t length, bool hotlinks);
