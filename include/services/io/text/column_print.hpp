#pragma once

// Lists printed in columns, and the date line of the command history.

#include <cstddef>
#include <string>

#include <services/export.hpp>

// Prints the items down the first column, then down the next, each row after
// a line feed; `format` (printf, one text argument) decides each item's field.
// Rows are count / columns + 1; 0 columns prints one column.
SERVICES_API void ioColumnPrint(char* format, std::size_t count, char** items, std::size_t columns);

// The local short date and time of a moment (milliseconds since 1970-01-01
// 00:00 UTC), in the user's locale: date, a blank, time without seconds.
SERVICES_API std::u16string svGetDisplayDate(long long milliseconds);
// The separator the history puts before each session: "%%-- ", the display
// date of now, " --%%".
SERVICES_API std::u16string svHistoryDate();
