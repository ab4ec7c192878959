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

// The tables, one per kind of data, and the one accessor of their entries:
// a reference to the entry's constant string, the same object on every call
// (debug's is short's).
enum class FormatTable {
    Integer,
    WideInteger,
    Single,
    Double,
    ComplexSingleReal,
    ComplexSingleImag,
    ComplexDoubleReal,
    ComplexDoubleImag,
};
const std::string& getFormatEntry(FormatTable table, const PrintFormat& format);
int getFieldWidth(FormatTable table, const PrintFormat& format);

}  // namespace services::io
