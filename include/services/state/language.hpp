#pragma once

// The user-interface language of the process and the default character set
// of narrow-text conversion. The switches "DefaultCharacterSet" (read and
// change the default character set) and "Locale" (a report of the locale)
// are registered when the library loads.

#include <services/export.hpp>

// The language code: the one set, else "ja" when the system language is
// Japanese (identifier 1041) and "en" otherwise. Cached until set again.
// Any thread may read and set it: a reader sees a whole text, old or new,
// and a text returned stays valid for the process.
SERVICES_API const char* svGetLanguage();
// Sets the language code (at most 31 characters are kept; null is empty).
// The empty text makes the next svGetLanguage choose the default again.
SERVICES_API void svSetLanguage(const char* language);
// svSetLanguage, and the platform utility library's messages follow when it
// has a message context.
SERVICES_API void ioLanguageSwitcher(const char* language);

// The name of the calling thread's default character set.
SERVICES_API const char* svGetDefaultCharacterSet();
// Makes the named character set the calling thread's default; false (and no
// change) for a name the converter registry does not know.
SERVICES_API bool svSetDefaultCharacterSetPlain(const char* name);
