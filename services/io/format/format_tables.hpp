#pragma once

// The printf format of one element (or one part of a complex element) and
// the width of its field in a column, per display format and kind of data.
// Each format table returns a copy of an entry built on first use; the width
// tables are plain values. A format outside 1 to 13 raises std::logic_error
// "invalid services::io::PrintFormat value" from every table.

#include <string>

#include <services/io/vocabulary/PrintFormat.hpp>

namespace services::io {

using FormatStringFcn = std::string (*)(const PrintFormat&);
using FieldWidthFcn = int (*)(const PrintFormat&);

std::string getIntegerFormatString(const PrintFormat& format);
std::string getWideIntegerFormatString(const PrintFormat& format);
std::string getSingleFormatString(const PrintFormat& format);
std::string getDoubleFormatString(const PrintFormat& format);
std::string getComplexSingleRealFormatString(const PrintFormat& format);
std::string getComplexSingleImagFormatString(const PrintFormat& format);
std::string getComplexDoubleRealFormatString(const PrintFormat& format);
std::string getComplexDoubleImagFormatString(const PrintFormat& format);

int getIntegerFieldWidth(const PrintFormat& format);
int getWideIntegerFieldWidth(const PrintFormat& format);
int getSingleFieldWidth(const PrintFormat& format);
int getDoubleFieldWidth(const PrintFormat& format);
int getComplexSingleRealFieldWidth(const PrintFormat& format);
int getComplexSingleImagFieldWidth(const PrintFormat& format);
int getComplexDoubleRealFieldWidth(const PrintFormat& format);
int getComplexDoubleImagFieldWidth(const PrintFormat& format);

// The entry accessors, get<Table><Format>Format, twelve per table (short
// also serves debug).
#define KQ_FORMAT_TABLE_ACCESSORS(Table)             \
    const std::string& get##Table##ShortFormat();    \
    const std::string& get##Table##LongFormat();     \
    const std::string& get##Table##ShortEFormat();   \
    const std::string& get##Table##LongEFormat();    \
    const std::string& get##Table##ShortGFormat();   \
    const std::string& get##Table##LongGFormat();    \
    const std::string& get##Table##HexFormat();      \
    const std::string& get##Table##BankFormat();     \
    const std::string& get##Table##PlusFormat();     \
    const std::string& get##Table##RationalFormat(); \
    const std::string& get##Table##ShortEngFormat(); \
    const std::string& get##Table##LongEngFormat();
KQ_FORMAT_TABLE_ACCESSORS(Integer)
KQ_FORMAT_TABLE_ACCESSORS(WideInteger)
KQ_FORMAT_TABLE_ACCESSORS(Single)
KQ_FORMAT_TABLE_ACCESSORS(Double)
KQ_FORMAT_TABLE_ACCESSORS(ComplexSingleReal)
KQ_FORMAT_TABLE_ACCESSORS(ComplexSingleImag)
KQ_FORMAT_TABLE_ACCESSORS(ComplexDoubleReal)
KQ_FORMAT_TABLE_ACCESSORS(ComplexDoubleImag)
#undef KQ_FORMAT_TABLE_ACCESSORS

}  // namespace services::io
