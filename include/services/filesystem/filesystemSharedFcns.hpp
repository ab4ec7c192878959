#pragma once

// Functions on path text shared by the file-system services and the host.
// They keep no state and run in the calling thread's path style (the native
// POSIX style unless fl::filesystem::path_style_context selects another).

#include <cstdio>
#include <string>

#include <services/export.hpp>

namespace filesystemSharedFcns {

// Whether the text holds "/../" or "/./", or ends in a "." or ".." component.
SERVICES_API bool containsDotOrDotDotExpression(const std::u16string& text);
SERVICES_API bool endsInDotOrDotDot(const std::u16string& text);
// Remove every ".." component with the one before it / every "." component.
SERVICES_API void handleDotDots(std::u16string& text);
SERVICES_API void handleSingleDots(std::u16string& text);
// Makes the text absolute, without dot components where it can.
SERVICES_API void relativeToAbsolute(std::u16string& text);
// The canonical form of an existing entry, else the absolute form; the text
// stays as it was when neither can be made.
SERVICES_API void resolveCanonicalIfExistsElseAbsolute(std::u16string& text);
// Windows style: makes a name with a drive letter absolute; a colon anywhere
// else raises ORVANE:services:CannotOpenFile. The POSIX style has no drives:
// a colon is an ordinary character and the text stays as it is.
SERVICES_API void expandRootSymbols(std::u16string& text);
// Slashes become the native separator.
SERVICES_API void replaceSlashesOnWindows(std::u16string& text);
// Drops one trailing separator (a root such as "/" or "C:\" keeps it).
SERVICES_API void trimTrailingSlash(std::u16string& text);
// Windows style: the text begins with two backslashes. Always false in the
// POSIX style, where a backslash is an ordinary character.
SERVICES_API bool startsWithSlashSlashOnWindows(const std::u16string& text);
SERVICES_API bool isPathSeparator(const char16_t& c);
// File kinds of the entry itself (a link is not followed); false on any
// failure.
SERVICES_API bool isDir(const std::u16string& text);
SERVICES_API bool isRegular(const std::u16string& text);
SERVICES_API bool isSymlink(const std::u16string& text);
SERVICES_API bool exists(const std::u16string& text);
// Whether the folder named (or the folder holding the file named) is called
// "private".
SERVICES_API bool isPrivateDir(std::u16string text);
// More than 1280 units raises ORVANE:fileio:filenameTooLong, a reserved
// device name ORVANE:fileio:reservedDevice.
SERVICES_API void errorIfIllegal(const std::u16string& name);
// Splits a narrow path: returns where its file-name part begins (null for a
// null path) and writes the folder part into `folder` when given. With
// `folder` equal to `path` the path is cut in place; a folder that keeps its
// separator (such as "C:\" or "/") is then written without it, so that the
// file-name part survives.
SERVICES_API const char* separatePathName(const char* path, char* folder);

// Opens `name` as a full path or against the current folder and, for read
// modes, through the host's search path (before the current folder with
// `searchPathFirst`). `found` receives the absolute name opened, `error` -1
// for a reserved device name, 21 (EISDIR) for a folder, EINVAL for a name
// holding NUL, else the errno of the last open. Raises nothing of its own.
SERVICES_API std::FILE* openFileThroughFullPathOrCWDThenOVPath(const std::u16string& name,
                                                               const std::string& mode,
                                                               std::u16string& found, int& error,
                                                               bool searchPathFirst);

}  // namespace filesystemSharedFcns
