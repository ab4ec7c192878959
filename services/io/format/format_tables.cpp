/*
 * Looks up, for a kind of data and a display format, the printf format of one element and the
 * width of its field, both from one constant table. Each lookup turns the format into a row
 * through rowOf, which raises before the table is indexed; the kind of data is used as an index
 * unchecked. Widths are read straight from the constant table, while formats come from a
 * std::string copy of it that the first format lookup builds. The named functions at the end each
 * fix one table of these two lookups.
 */
#include "services/io/format/format_tables.hpp"

#include <array>
#include <stdexcept>

namespace services::io {

namespace {

// The width is kept beside the format because it can't be read from it: Double's rational entry
// prints by "%13.4e" but has a width of 14, and the bank entry " %13.2f" has 14 for its blank and
// 13 characters.
struct Entry {
    const char* format;
    int width;
};

constexpr int kTableCount = 8;
constexpr int kRowCount = 12;

// Per table (in the order of FormatTable) one row per format, in the order
// of the formats without debug, which shares the short row: short, long,
// shortE, longE, shortG, longG, hex, bank, "+", rational, shortEng, longEng.
#define KQ_HEX "   %08lx%08lx"
// The position is the only link between an entry and its format, so a new format needs a row in
// every table, a larger kRowCount and a matching rowOf. A row left out would be filled with zeros,
// and getFormatEntry would then assign a null pointer to a string.
constexpr Entry kTables[kTableCount][kRowCount] = {
    // Integer
    {{"%6ld", 6}, {"%6ld", 6}, {"%6ld", 6}, {"%6ld", 6}, {"%6ld", 6}, {"%6ld", 6},
     {KQ_HEX, 19}, {" %13.2f", 14}, {"%c", 1}, {"%6ld", 6}, {"", 16}, {"", 25}},
    // WideInteger
    {{"%12ld", 12}, {"%12ld", 12}, {"%12ld", 12}, {"%12ld", 12}, {"%12ld", 12}, {"%12ld", 12},
     {KQ_HEX, 19}, {" %13.2f", 14}, {"%c", 1}, {"%12ld", 12}, {"", 16}, {"", 25}},
    // Single
    {{"%10.4f", 10}, {"%12.7f", 12}, {"%12.4e", 12}, {"%16.7e", 16}, {"%13.5g", 13},
     {"%16.7g", 16}, {"", 11}, {" %13.2f", 14}, {"%c", 1}, {"%13.4e", 15}, {"", 16}, {"", 15}},
    // Double
    {{"%10.4f", 10}, {"%20.15f", 20}, {"%13.4e", 13}, {"%26.15e", 26}, {"%13.5g", 13},
     {"%26.15g", 26}, {KQ_HEX, 19}, {" %13.2f", 14}, {"%c", 1}, {"%13.4e", 14}, {"", 16},
     {"", 25}},
    // ComplexSingleReal
    {{"%9.4f", 9}, {"%11.7f", 11}, {"%12.4e", 12}, {"%15.7e", 15}, {"%12.5g", 12},
     {"%14.7g", 14}, {"", 11}, {" %13.2f", 14}, {"%c", 1}, {"%13.4e", 15}, {"", 16}, {"", 15}},
    // ComplexSingleImag
    {{"%7.4f", 7}, {"%10.7f", 10}, {"%10.4e", 10}, {"%14.7e", 14}, {"%11.5g", 11},
     {"%13.7g", 13}, {"", 9}, {"", 0}, {"%c", 1}, {"%10.4e", 10}, {"", 13}, {"", 15}},
    // ComplexDoubleReal
    {{"%9.4f", 9}, {"%19.15f", 19}, {"%13.4e", 13}, {"%27.15e", 27}, {"%13.5g", 13},
     {"%27.15g", 27}, {KQ_HEX, 19}, {" %13.2f", 14}, {"%c", 1}, {"%13.4e", 14}, {"", 16},
     {"", 25}},
    // ComplexDoubleImag
    {{"%7.4f", 7}, {"%18.15f", 18}, {"%11.4e", 11}, {"%22.15e", 22}, {"%11.5g", 11},
     {"%22.15g", 22}, {KQ_HEX, 17}, {"", 0}, {"%c", 1}, {"%11.4e", 11}, {"", 13}, {"", 22}},
};
#undef KQ_HEX

// The row of a format; a format outside 1 to 13 raises.
int rowOf(PrintFormat format) {
    if (format < PrintFormatShort || format > PrintFormatLongEng) {
        throw std::logic_error("invalid services::io::PrintFormat value");
    }
    // This comes before the subtraction below, which would give debug the row of the format just
    // before it.
    if (format == PrintFormatDebug) {
        return 0;
    }
    const int v = static_cast<int>(format);
    // Formats count from 1 and rows from 0, and those after debug also step over its missing row:
    // 1 gives row 0, and 13 gives row 11, the last.
    return v < PrintFormatDebug ? v - 1 : v - 2;
}

const Entry& entryOf(FormatTable table, PrintFormat format) {
    return kTables[static_cast<int>(table)][rowOf(format)];
}

}  // namespace

const std::string& getFormatEntry(FormatTable table, const PrintFormat& format) {
    // Built on the first call (one thread builds, the others wait), then
    // only read; every entry is at most 13 characters, held inline.
    static const auto strings = [] {
        std::array<std::array<std::string, kRowCount>, kTableCount> s;
        for (int t = 0; t < kTableCount; ++t) {
            for (int r = 0; r < kRowCount; ++r) {
                s[t][r] = kTables[t][r].format;
            }
        }
        return s;
    }();
    // The reference stays good until the static strings are destroyed at program exit. An invalid
    // format raises here, after the strings are built, and leaves them usable.
    return strings[static_cast<int>(table)][rowOf(format)];
}

int getFieldWidth(FormatTable table, const PrintFormat& format) {
    return entryOf(table, format).width;
}

std::string getIntegerFormatString(const PrintFormat& format) {
    return getFormatEntry(FormatTable::Integer, format);
}
std::string getWideIntegerFormatString(const PrintFormat& format) {
    return getFormatEntry(FormatTable::WideInteger, format);
}
std::string getSingleFormatString(const PrintFormat& format) {
    return getFormatEntry(FormatTable::Single, format);
}
std::string getDoubleFormatString(const PrintFormat& format) {
    return getFormatEntry(FormatTable::Double, format);
}
std::string getComplexSingleRealFormatString(const PrintFormat& format) {
    return getFormatEntry(FormatTable::ComplexSingleReal, format);
}
std::string getComplexSingleImagFormatString(const PrintFormat& format) {
    return getFormatEntry(FormatTable::ComplexSingleImag, format);
}
std::string getComplexDoubleRealFormatString(const PrintFormat& format) {
    return getFormatEntry(FormatTable::ComplexDoubleReal, format);
}
std::string getComplexDoubleImagFormatString(const PrintFormat& format) {
    return getFormatEntry(FormatTable::ComplexDoubleImag, format);
}

int getIntegerFieldWidth(const PrintFormat& format) {
    return getFieldWidth(FormatTable::Integer, format);
}
int getWideIntegerFieldWidth(const PrintFormat& format) {
    return getFieldWidth(FormatTable::WideInteger, format);
}
int getSingleFieldWidth(const PrintFormat& format) {
    return getFieldWidth(FormatTable::Single, format);
}
int getDoubleFieldWidth(const PrintFormat& format) {
    return getFieldWidth(FormatTable::Double, format);
}
int getComplexSingleRealFieldWidth(const PrintFormat& format) {
    return getFieldWidth(FormatTable::ComplexSingleReal, format);
}
// Bank gives 0 here and in the double imaginary table, so callers must accept an empty field.
int getComplexSingleImagFieldWidth(const PrintFormat& format) {
    return getFieldWidth(FormatTable::ComplexSingleImag, format);
}
int getComplexDoubleRealFieldWidth(const PrintFormat& format) {
    return getFieldWidth(FormatTable::ComplexDoubleReal, format);
}
int getComplexDoubleImagFieldWidth(const PrintFormat& format) {
    return getFieldWidth(FormatTable::ComplexDoubleImag, format);
}

}  // namespace services::io
