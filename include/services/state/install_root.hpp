#pragma once

// Where the environment is installed and which platform it runs on.
//
// Texts handed out as const char* live as long as the process, also those
// of an earlier root after svSetOVRoot.

#include <string>

#include <ox/ox.hpp>
#include <services/export.hpp>

// The installation root: the folder above the one holding this library,
// unless the host set one. Cached; an empty root is looked up again.
SERVICES_API const char* svOrvaneRoot();
// Overrides the root (for unit tests of the host), printing a warning. The
// text is cut to at most 2048 bytes, never inside a UTF-8 character. Null or
// empty: the next svOrvaneRoot looks up the installation folder again.
SERVICES_API void svSetOVRoot(const char* root);

// Built once from the root at the first call: root "/toolbox".
SERVICES_API const char* svGetToolboxPrefix();
// Built once from the installation folder (never from an override).
SERVICES_API std::u16string svGetToolboxPrefixUstr();
// Built once from the root at the first call: root "/bin/glnxa64".
SERVICES_API const char* svGetBinArchDir();

// This platform: "GLNXA64", "glnxa64", ".oexa64", row 1 of the table.
SERVICES_API const char* svComputer();
SERVICES_API const char* svArch();
SERVICES_API const char* svOexExtension();
SERVICES_API unsigned int svPlatformIndex(unsigned int ignored);

// A 1-by-n struct array with fields "ext" and "arch": the extension suffix
// and architecture of every platform the environment builds extensions for.
// The caller owns *out.
SERVICES_API void svAllOexExtensions(oxArray** out);
