// Column print and the history date.

#include <services/io/text/column_print.hpp>

#include <chrono>
#include <cstdio>
#include <memory>
#include <vector>

#include <unicode/datefmt.h>
#include <unicode/unistr.h>

#include "services/io/text/command_window_print.hpp"

// Prints the items in column order, down each column before the next, one printToCommandWindow
// call per row. The format is applied to one item at a time, so it must take exactly one char*
// argument. An empty list still gives one row, a bare newline.
void ioColumnPrint(char* format, std::size_t count, char** items, std::size_t columns) {
    // One row more than count / columns, so a list that fills its columns
    // exactly runs down them one item shorter; 0 columns is one column.
    const std::size_t perRow = columns == 0 ? 1 : columns;
    // With 5 items in 2 columns this gives 3 rows: items 0 and 3, then 1 and 4, then 2 alone.
    const std::size_t rows = count / perRow + 1;
    std::vector<char> field(256);
    for (std::size_t r = 0; r < rows; ++r) {
        std::string line = "\n";
        for (std::size_t c = 0; c < perRow; ++c) {
            const std::size_t index = r + c * rows;
            // Indices grow by rows along a line, so the first one past the end finishes the row.
            if (index >= count) {
                break;
            }
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
            int n = std::snprintf(field.data(), field.size(), format, items[index]);
            // snprintf returns the full length without the terminator, so 256 bytes hold at most
            // 255 characters; a longer item is formatted again in a buffer that stays enlarged.
            if (n >= 0 && static_cast<std::size_t>(n) >= field.size()) {
                field.resize(static_cast<std::size_t>(n) + 1);
                n = std::snprintf(field.data(), field.size(), format, items[index]);
            }
#pragma GCC diagnostic pop
            if (n > 0) {
                line.append(field.data(), static_cast<std::size_t>(n));
            }
        }
        services::io::detail::printToCommandWindow(line);
    }
}

std::u16string svGetDisplayDate(long long milliseconds) {
    const UDate when = static_cast<UDate>(milliseconds);
    std::unique_ptr<icu::DateFormat> date(
        icu::DateFormat::createDateInstance(icu::DateFormat::kShort));
    std::unique_ptr<icu::DateFormat> time(
        icu::DateFormat::createTimeInstance(icu::DateFormat::kShort));
    // Without a date formatter the result is a single space; without a time formatter it is the
    // date and a trailing space.
    if (!date) {
        return u" ";
    }
    icu::UnicodeString text;
    date->format(when, text);
    text.append(u' ');
    if (time) {
        time->format(when, text);
    }
    return std::u16string(text.getBuffer(), static_cast<std::size_t>(text.length()));
}

std::u16string svHistoryDate() {
    const auto now = std::chrono::system_clock::now();
    // Whole seconds are enough here, since they are scaled back to the milliseconds that
    // svGetDisplayDate takes.
    const long long seconds =
        std::chrono::duration_cast<std::chrono::seconds>(now.time_since_epoch()).count();
    return u"%%-- " + svGetDisplayDate(seconds * 1000) + u" --%%";
}
