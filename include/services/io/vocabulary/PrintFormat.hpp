#pragma once

// The display format of numbers and the line spacing of display output.

#include <cstdint>
#include <iosfwd>
#include <string>

#include <services/export.hpp>

namespace services::io {

enum PrintFormat : std::int32_t {
    PrintFormatShort = 1,
    PrintFormatLong = 2,
    PrintFormatShortE = 3,
    PrintFormatLongE = 4,
    PrintFormatShortG = 5,
    PrintFormatLongG = 6,
    PrintFormatHex = 7,
    PrintFormatBank = 8,
    PrintFormatPlus = 9,
    PrintFormatRational = 10,
    PrintFormatDebug = 11,
    PrintFormatShortEng = 12,
    PrintFormatLongEng = 13,
};

// The value is the code of the text each block of output ends with.
enum FormatSpacing : std::int16_t {
    FormatSpacingCompact = 0,
    FormatSpacingLoose = 10,
};

// The format of a name, in any letter case ("SHORTe" is shortE).
// std::invalid_argument "unknown services::io::PrintFormat name specified."
// when no format has that name; foundation::ustring::CtypeInvalidCharacter
// for a character above U+007F among the first 1024.
SERVICES_API PrintFormat getFormat(const std::u16string& name);
// The name of a format as the table writes it ("shortE"), valid for the rest
// of the process. std::invalid_argument "unknown services::io::PrintFormat
// value specified." for a value outside 1 to 13.
SERVICES_API const std::u16string& getPrintFormatName(const PrintFormat& format);

// The name, or "unknown" for a value outside the table; never throws.
SERVICES_API std::ostream& operator<<(std::ostream& stream, const PrintFormat& format);
SERVICES_API std::basic_ostream<char16_t>& operator<<(std::basic_ostream<char16_t>& stream,
                                                      const PrintFormat& format);
// The spacing text: nothing for compact, "\n" for loose (a pending field
// width applies); any other value throws std::invalid_argument
// "services::io::FormatSpacing" and writes nothing.
SERVICES_API std::ostream& operator<<(std::ostream& stream, const FormatSpacing& spacing);
SERVICES_API std::basic_ostream<char16_t>& operator<<(std::basic_ostream<char16_t>& stream,
                                                      const FormatSpacing& spacing);

}  // namespace services::io
