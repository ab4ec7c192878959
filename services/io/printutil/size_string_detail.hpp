#pragma once

// The parts of the size text that the header line and the compact displays
// share.

#include <complex>
#include <cstddef>
#include <cstdint>
#include <string>

#include <ox/matrix.hpp>
#include <services/io/vocabulary/PrintFormat.hpp>

namespace services::io::impl {

// Turns a full double vector, real or complex, into its entries' texts
// joined by `separator` (an empty vector gives the empty text). Its type
// names the refusals of formatDims.
struct FormatDims {
    FormatDims();
    explicit FormatDims(std::u16string separatorText) : separator(std::move(separatorText)) {}

    std::u16string operator()(const matrix::typed_array<double>* v) const;
    std::u16string operator()(const matrix::typed_array<std::complex<double>>* v) const;

    std::u16string separator;  // one times character unless given
};

// FormatDims over an array by its class and complexity: only a full double
// array is accepted; the array library's class errors refuse the rest.
std::u16string formatDims(const oxArray* array, FormatDims format);

// The most digits a 64-bit count has.
inline constexpr std::size_t kMaxDecimalDigits = 20;

// Writes the decimal digits of n at `out` (room for kMaxDecimalDigits) and
// returns their end.
char16_t* writeDecimal(char16_t* out, std::uint64_t n);

// Appends the decimal digits of n (no sign, no grouping: what a UTF-16
// stream of this library writes for it).
void appendDecimal(std::u16string& text, std::uint64_t n);

// "5-D" for 5.
std::u16string makeNDimensionalSizeText(std::size_t count);

// The output of the object's method `methodName` called with one output;
// empty when the class has no such method or it gave no output.
matrix::array_ptr callSizeAsStringMethod(const char* methodName, const oxArray* object);

// The size text of a class object or opaque array (false for other arrays,
// without a machine, and for a self-spelled size with no entry).
bool getCustomSizeString(const oxArray* array, std::size_t maxEntries, std::u16string& out,
                         PrintFormat format);

}  // namespace services::io::impl
