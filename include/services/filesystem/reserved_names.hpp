#pragma once

// Reserved device names (such as nul or com1), which file names must not be.

#include <string>

#include <services/export.hpp>

// Whether the platform's path validation calls the name a reserved device
// (fl::filesystem::validate_pathname, check 0x200, letter case ignored). The
// POSIX style of this build reserves no names; the Windows style does.
SERVICES_API bool ioIs_DOS_name(const std::u16string& name);
// The textual rule: the last component (after the last backslash; a slash
// does not separate here), cut at its first ".", is con, prn, nul or aux, or
// com1..com9 or lpt1..lpt9, in any letter case.
SERVICES_API bool ioIs_DOS_name(const char* name);
