#include "services/io/format/format_tables.hpp"

#include <stdexcept>

namespace services::io {

namespace {

[[noreturn]] void invalidFormat() {
    throw std::logic_error("invalid services::io::PrintFormat value");
}

bool isValid(PrintFormat format) {
    return format >= PrintFormatShort && format <= PrintFormatLongEng;
}

}  // namespace

// One accessor per entry (built on first use) and the table that dispatches
// to them; debug shares the short entry.
#define KQ_ENTRY(Table, Name, literal)              \
    const std::string& get##Table##Name##Format() { \
        static const std::string entry(literal);    \
        return entry;                               \
    }
#define KQ_FORMAT_TABLE(Table, shortF, longF, shortE, longE, shortG, longG, hexF, bankF, plusF, \
                        ratF, shortEng, longEng)                                                \
    KQ_ENTRY(Table, Short, shortF)                                                              \
    KQ_ENTRY(Table, Long, longF)                                                                \
    KQ_ENTRY(Table, ShortE, shortE)                                                             \
    KQ_ENTRY(Table, LongE, longE)                                                               \
    KQ_ENTRY(Table, ShortG, shortG)                                                             \
    KQ_ENTRY(Table, LongG, longG)                                                               \
    KQ_ENTRY(Table, Hex, hexF)                                                                  \
    KQ_ENTRY(Table, Bank, bankF)                                                                \
    KQ_ENTRY(Table, Plus, plusF)                                                                \
    KQ_ENTRY(Table, Rational, ratF)                                                             \
    KQ_ENTRY(Table, ShortEng, shortEng)                                                         \
    KQ_ENTRY(Table, LongEng, longEng)                                                           \
    std::string get##Table##FormatString(const PrintFormat& format) {                           \
        switch (format) {                                                                       \
            case PrintFormatShort:                                                              \
            case PrintFormatDebug:                                                              \
                return get##Table##ShortFormat();                                               \
            case PrintFormatLong:                                                               \
                return get##Table##LongFormat();                                                \
            case PrintFormatShortE:                                                             \
                return get##Table##ShortEFormat();                                              \
            case PrintFormatLongE:                                                              \
                return get##Table##LongEFormat();                                               \
            case PrintFormatShortG:                                                             \
                return get##Table##ShortGFormat();                                              \
            case PrintFormatLongG:                                                              \
                return get##Table##LongGFormat();                                               \
            case PrintFormatHex:                                                                \
                return get##Table##HexFormat();                                                 \
            case PrintFormatBank:                                                               \
                return get##Table##BankFormat();                                                \
            case PrintFormatPlus:                                                               \
                return get##Table##PlusFormat();                                                \
            case PrintFormatRational:                                                           \
                return get##Table##RationalFormat();                                            \
            case PrintFormatShortEng:                                                           \
                return get##Table##ShortEngFormat();                                            \
            case PrintFormatLongEng:                                                            \
                return get##Table##LongEngFormat();                                             \
        }                                                                                       \
        invalidFormat();                                                                        \
    }

#define KQ_HEX "   %08lx%08lx"

KQ_FORMAT_TABLE(Integer, "%6ld", "%6ld", "%6ld", "%6ld", "%6ld", "%6ld", KQ_HEX, " %13.2f", "%c",
                "%6ld", "", "")
KQ_FORMAT_TABLE(WideInteger, "%12ld", "%12ld", "%12ld", "%12ld", "%12ld", "%12ld", KQ_HEX,
                " %13.2f", "%c", "%12ld", "", "")
KQ_FORMAT_TABLE(Single, "%10.4f", "%12.7f", "%12.4e", "%16.7e", "%13.5g", "%16.7g", "", " %13.2f",
                "%c", "%13.4e", "", "")
KQ_FORMAT_TABLE(Double, "%10.4f", "%20.15f", "%13.4e", "%26.15e", "%13.5g", "%26.15g", KQ_HEX,
                " %13.2f", "%c", "%13.4e", "", "")
KQ_FORMAT_TABLE(ComplexSingleReal, "%9.4f", "%11.7f", "%12.4e", "%15.7e", "%12.5g", "%14.7g", "",
                " %13.2f", "%c", "%13.4e", "", "")
KQ_FORMAT_TABLE(ComplexSingleImag, "%7.4f", "%10.7f", "%10.4e", "%14.7e", "%11.5g", "%13.7g", "",
                "", "%c", "%10.4e", "", "")
KQ_FORMAT_TABLE(ComplexDoubleReal, "%9.4f", "%19.15f", "%13.4e", "%27.15e", "%13.5g", "%27.15g",
                KQ_HEX, " %13.2f", "%c", "%13.4e", "", "")
KQ_FORMAT_TABLE(ComplexDoubleImag, "%7.4f", "%18.15f", "%11.4e", "%22.15e", "%11.5g", "%22.15g",
                KQ_HEX, "", "%c", "%11.4e", "", "")

#undef KQ_HEX
#undef KQ_FORMAT_TABLE
#undef KQ_ENTRY

// Widths for the formats 1 to 13 in order (debug, 11, as short).
#define KQ_WIDTH_TABLE(Table, ...)                          \
    int get##Table##FieldWidth(const PrintFormat& format) { \
        static constexpr int widths[13] = {__VA_ARGS__};    \
        if (!isValid(format)) {                             \
            invalidFormat();                                \
        }                                                   \
        return widths[static_cast<int>(format) - 1];        \
    }

KQ_WIDTH_TABLE(Integer, 6, 6, 6, 6, 6, 6, 19, 14, 1, 6, 6, 16, 25)
KQ_WIDTH_TABLE(WideInteger, 12, 12, 12, 12, 12, 12, 19, 14, 1, 12, 12, 16, 25)
KQ_WIDTH_TABLE(Single, 10, 12, 12, 16, 13, 16, 11, 14, 1, 15, 10, 16, 15)
KQ_WIDTH_TABLE(Double, 10, 20, 13, 26, 13, 26, 19, 14, 1, 14, 10, 16, 25)
KQ_WIDTH_TABLE(ComplexSingleReal, 9, 11, 12, 15, 12, 14, 11, 14, 1, 15, 9, 16, 15)
KQ_WIDTH_TABLE(ComplexSingleImag, 7, 10, 10, 14, 11, 13, 9, 0, 1, 10, 7, 13, 15)
KQ_WIDTH_TABLE(ComplexDoubleReal, 9, 19, 13, 27, 13, 27, 19, 14, 1, 14, 9, 16, 25)
KQ_WIDTH_TABLE(ComplexDoubleImag, 7, 18, 11, 22, 11, 22, 17, 0, 1, 11, 7, 13, 22)

#undef KQ_WIDTH_TABLE

}  // namespace services::io
