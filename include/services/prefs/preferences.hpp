#pragma once

// The user's preference folders and the legacy preference file.
//
// Every folder getter asks the settings library anew (settings/core/
// folders.hpp says where the folders lie) and keeps its answer in a slot of
// its own per thread: the reference or pointer returned stays valid on the
// calling thread until that getter is called again there, or the thread
// ends. Each UTF-16 getter has a narrow (UTF-8) twin ending in "Old" with a
// separate slot.
//
// A relative preference path makes the two preference-folder getters write
// the settings library's message, a blank and a newline to standard error
// and raise the user error ORVANE:prefs:RelativePreferencePath.

#include <string>

#include <ox/ox.hpp>
#include <services/export.hpp>

SERVICES_API const std::u16string& svGetPreferencesDirectory(bool create);
SERVICES_API const char* svGetPreferencesDirectoryOld(bool create);
SERVICES_API const std::u16string& svGetPreviousPreferencesDirectory();
SERVICES_API const char* svGetPreviousPreferencesDirectoryOld();
SERVICES_API const std::u16string& svGetDefaultPreferencesDirectory();
SERVICES_API const char* svGetDefaultPreferencesDirectoryOld();
SERVICES_API const std::u16string& svGetLocalSettingsDirectory();
SERVICES_API const char* svGetLocalSettingsDirectoryOld();
SERVICES_API const std::u16string& svGetTimestampFileName();
SERVICES_API const char* svGetTimestampFileNameOld();

// The default preference folder of this release ("V3107k").
SERVICES_API std::u16string svOrvaneDefaultPrefDirPrefix();
// The release-specific relative folder for `text`: "orvane/V3107k/text"
// ("orvane/V3107k" for the empty text or null).
SERVICES_API std::string svOrvaneDefaultPrefDirSuffix(const char* text);

// The builtin behind the language's preference-folder query: at most one
// output; no input, or one numeric or logical scalar (nonzero: make the
// folder when missing). Answers the folder as a char row; raises
// ORVANE:prefs:BadInput for another input and ORVANE:prefs:MkdirFailed when
// the folder cannot be had.
SERVICES_API void ovr_pref_dir(int nlhs, oxArray* plhs[], int nrhs, const oxArray* prhs[]);

// The legacy preference file "orvane.prf" of the preference folder: lines
// name=value ("#" after leading blanks starts a comment); names match
// exactly, blanks included.
//
// The value of the first entry of that name, with its type tag ("Itrue",
// "I12"), as a utMalloc copy the caller frees with utFree; the empty text
// for an entry without a value; null when there is no folder, no file or no
// such entry.
SERVICES_API char* svGetPref(const char* name);
// Writes `value` as "I" and its decimal text, padded with zeros after the
// sign to the old value's length, into the first entry of that name (an
// entry without "=" gets one). The file is replaced by a rewritten copy;
// without the file or the entry nothing changes.
SERVICES_API void svSetPref(const char* name, int value);
