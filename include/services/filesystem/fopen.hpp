#pragma once

// Opening files with stdio streams and the file errors of the
// "ORVANE:fileio" family. The stream returned belongs to the caller, who
// closes it with ioFclose. A folder is never opened: the open fails as any
// other (errno EISDIR).

#include <cstdio>
#include <string>

#include <services/export.hpp>

// Opens the file. NULL with errno from the open; a reserved device name
// raises "ORVANE:fileio:reservedDevice". The narrow name is UTF-8; one that
// is not opens nothing (EILSEQ).
SERVICES_API std::FILE* ioFopen(const std::u16string& name, const char* mode);
SERVICES_API std::FILE* ioFopen(const char* name, const char* mode);

// As ioFopen; NULL only for a missing file, every other failure raises its
// file error.
SERVICES_API std::FILE* ioFopenErrorChk(const std::u16string& name, const char* mode);
SERVICES_API std::FILE* ioFopenErrorChk(const char* name, const char* mode);

// Opens the name itself, and for read modes ("r...") falls back to the
// host's search path when that fails or names a folder. `found` receives the
// name opened; `error` 0, -1 for a reserved device name, else the errno of
// the last open. A mode of more than 15 characters is refused (EINVAL).
SERVICES_API std::FILE* ioFopenPathName(const std::u16string& name, const char* mode,
                                        std::u16string& found, int* error);
// ioFopenPathName without the out-parameters; NULL on failure.
SERVICES_API std::FILE* ioFopenPath(const std::u16string& name, const char* mode);
// As ioFopenPath / ioFopenPathName, raising the file error of every failure
// (a missing file included).
SERVICES_API std::FILE* ioFopenErrorChkPath(const std::u16string& name, const char* mode);
SERVICES_API std::FILE* ioFopenErrorChkPathName(const std::u16string& name, const char* mode,
                                                std::u16string& found);
// The narrow form: a name of more than 1280 bytes raises
// "ORVANE:fileio:filenameTooLong"; `found` (1281 bytes, may be null) gets
// the name opened, NUL-terminated at byte 1280 at the latest.
SERVICES_API std::FILE* ioFopenErrorChkPathName(const char* name, const char* mode, char* found);

SERVICES_API void ioFclose(std::FILE* stream);

// Writes `name` to `output` (which may be `name` itself) with `extension`
// appended when the last component has no dot. Name and extension of more
// than 1280 bytes together raise filenameTooLong.
SERVICES_API void ioAddFilenameExt(char* output, const char* name, const char* extension);

// errno as a code: EMFILE -1, EACCES -2, anything else 0.
SERVICES_API int ioErrnoChk();

// The name itself; a reserved device name raises
// "ORVANE:fileio:reservedDevice". The narrow form returns `name` (the buffer
// is not used).
SERVICES_API std::u16string ioExpandFileName(const std::u16string& name);
SERVICES_API const char* ioExpandFileName(const char* name, char* buffer);
