/*
 * Builds the size text shown for an array, such as 2x3 (x standing here for the library's times
 * character) or 5-D, and the longer form that adds the class name. ioSizeDisplay gets the size
 * from ioSizeString, which first asks getCustomSizeString and falls back on the array's own
 * dimensions when that answers false. Class objects and opaque arrays take their size from a
 * method of their own or from the size function, whose result formatDims turns into text. Up to
 * four entries are written in full; beyond that only their count is given.
 */
#include <services/io/printutil/size_string.hpp>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <typeinfo>

#include <boost/numeric/conversion/cast.hpp>

#include <fl/i18n/convert.hpp>
#include <services/io/printutil/container_display_contract.hpp>
#include <services/io/printutil/printutil.hpp>

#include "services/common/per_machine.hpp"
#include "services/io/format/number_text.hpp"
#include "services/io/printutil/compact_text_seam.hpp"
#include "services/io/printutil/size_string_detail.hpp"

namespace services::io::impl {

namespace {

constexpr char kCustomSizeClass[] = "orvane.mixin.internal.CustomSizeString";
// Sizes of up to four entries are written out and longer ones become a count: 2x3x4x5 stays as it
// is, while a fifth entry gives 5-D. The stack buffer in ioSizeString is dimensioned by this
// number too.
constexpr std::size_t kMaxEntriesInFull = 4;

// The conversion refuses 2^63 and above, and -2^63 and below, before it is
// made (the cast of an out-of-range double is undefined).
std::int64_t truncatedEntry(double x) {
    // 2^63 is exact as a double, while the largest int64, 2^63 - 1, is not and would round up to
    // it, so the upper test has to be >= against 2^63.
    constexpr double kLimit = 9223372036854775808.0;  // 2^63
    if (x >= kLimit) {
        throw boost::numeric::positive_overflow();
    }
    if (x <= -kLimit) {
        throw boost::numeric::negative_overflow();
    }
    return boost::numeric_cast<std::int64_t>(std::trunc(x));
}

std::u16string entryText(double x) {
    // NaN and infinity have no integer form, and NaN would slip through both range tests of
    // truncatedEntry because its comparisons are false, so they are printed as doubles. Other
    // entries lose their fraction: 2.7 prints as 2.
    if (std::isnan(x) || std::isinf(x)) {
        return numberToString<double>(x, PrintFormatShort);
    }
    return numberToString<std::int64_t>(truncatedEntry(x), PrintFormatShort);
}

std::u16string entryText(const std::complex<double>& x) {
    return numberToString<std::complex<double>>(x, PrintFormatShort);
}

template <class It>
std::u16string joined(It first, It last, const std::u16string& separator) {
    std::u16string text;
    for (It it = first; it != last; ++it) {
        if (it != first) {
            text += separator;
        }
        text += entryText(*it);
    }
    return text;
}

}  // namespace

FormatDims::FormatDims() : separator(1, ioGetTimesCharacter()) {}

std::u16string FormatDims::operator()(const matrix::typed_array<double>* v) const {
    return joined(v->begin(), v->end(), separator);
}

std::u16string FormatDims::operator()(const matrix::typed_array<std::complex<double>>* v) const {
    return joined(v->begin(), v->end(), separator);
}

std::u16string formatDims(const oxArray* array, FormatDims format) {
    const oxClassID id = oxGetClassID(array);
    // Complex arrays are settled here, before the real case below, because their entries have to
    // be viewed as complex numbers and not as plain doubles.
    if (oxIsNumeric(array) && oxIsComplex(array)) {
        using View = matrix::typed_array<std::complex<double>>;
        if (id == oxDOUBLE_CLASS) {
            if (oxIsSparse(array)) {
                matrix::detail::rejectArrayShape(array, typeid(View));
            }
            return format(matrix::array_cast<View>(array));
        }
        if (id >= oxSINGLE_CLASS && id <= oxUINT64_CLASS) {
            matrix::detail::rejectClassId(typeid(FormatDims), id);
        }
        matrix::detail::rejectInvalidClassId(id);
    }
    using View = matrix::typed_array<double>;
    if (id == oxDOUBLE_CLASS) {
        if (oxIsSparse(array)) {
            matrix::detail::rejectArrayShape(array, typeid(View));
        }
        return format(matrix::array_cast<View>(array));
    }
    if ((id >= oxCELL_CLASS && id <= oxCHAR_CLASS) ||
        (id >= oxSINGLE_CLASS && id <= oxOBJECT_CLASS)) {
        matrix::detail::rejectClassId(typeid(FormatDims), id);
    }
    matrix::detail::rejectInvalidClassId(id);
}

char16_t* writeDecimal(char16_t* out, std::uint64_t n) {
    char digits[kMaxDecimalDigits];
    // Twenty characters hold the largest 64-bit value, 18446744073709551615, so to_chars cannot
    // run out of room and only its end pointer is used. It writes no terminator, which is why the
    // end is passed on.
    const char* end = std::to_chars(digits, digits + sizeof digits, n).ptr;
    return std::copy(static_cast<const char*>(digits), end, out);
}

void appendDecimal(std::u16string& text, std::uint64_t n) {
    char16_t digits[kMaxDecimalDigits];
    text.append(digits, writeDecimal(digits, n));
}

std::u16string makeNDimensionalSizeText(std::size_t count) {
    std::u16string text;
    appendDecimal(text, count);
    text += u"-D";
    return text;
}

matrix::array_ptr callSizeAsStringMethod(const char* methodName, const oxArray* object) {
    const matrix::array_ptr method =
        matrix::from_orvane(oxGetInfo(object)->getMethod(object, methodName));
    if (!method) {
        return nullptr;
    }
    oxArray* output = nullptr;
    oxGetInfo(method.get())->callMethod(method.get(), object, 1, &output, 0, nullptr);
    return matrix::from_orvane(output);
}

bool getCustomSizeString(const oxArray* array, std::size_t maxEntries, std::u16string& out,
                         PrintFormat format) {
    const oxClassID id = oxGetClassID(array);
    // Each false return comes before `out` is assigned, so the caller can go on to the array's
    // dimensions with its text unchanged.
    if ((id != oxOPAQUE_CLASS && id != oxOBJECT_CLASS) || !common::hasMachine()) {
        return false;
    }
    if (oxIsA(array, kCustomSizeClass)) {
        // A missing method or output, or a factory that makes no cursor,
        // leaves the object's own dimensions to the caller.
        const matrix::array_ptr result = callSizeAsStringMethod("sizeAsString", array);
        if (!result) {
            return false;
        }
        const ContainerDisplayContract contract = makeStandardContainerDisplayContract(format);
        const std::unique_ptr<::io::CompactTextAccessible> accessor =
            detail::makeCompactTextAccessor(result.get(), contract);
        if (!accessor || !accessor->isValid()) {
            return false;
        }
        // The first text is taken before the loop so that a times character goes only in front of
        // the later ones: texts 2, 3 and 4 give 2x3x4 with count 3. The loop does not stop at
        // maxEntries because the short form needs the full count, as in 6-D.
        std::u16string text = accessor->getText();
        accessor->advance();
        std::size_t count = 1;
        while (accessor->isValid()) {
            text += ioGetTimesCharacter();
            text += accessor->getText();
            accessor->advance();
            ++count;
        }
        out = count > maxEntries ? makeNDimensionalSizeText(count) : std::move(text);
        return true;
    }
    const matrix::array_ptr size = callOrvaneSizeFcn(array, false);
    const std::size_t k = oxGetNumberOfElements(size.get());
    out = k > maxEntries ? makeNDimensionalSizeText(k) : formatDims(size.get(), FormatDims());
    return true;
}

}  // namespace services::io::impl

std::u16string ioSizeString(const oxArray* array, services::io::PrintFormat format) {
    using namespace services::io::impl;
    std::u16string result;
    if (getCustomSizeString(array, kMaxEntriesInFull, result, format)) {
        return result;
    }
    const std::size_t n = oxGetNumberOfDimensions(array);
    if (n > kMaxEntriesInFull) {
        return makeNDimensionalSizeText(n);
    }
    const char16_t times = ioGetTimesCharacter();
    // An array without dimensions reads as 1x1. Returning here also keeps dims[0] from being read
    // when there is none.
    if (n == 0) {
        return {u'1', times, u'1'};
    }
    // Made in place and copied once: the header line asks for it every time.
    char16_t text[kMaxEntriesInFull * (kMaxDecimalDigits + 1)];
    const std::size_t* dims = oxGetDimensions(array);
    char16_t* end = writeDecimal(text, dims[0]);
    for (std::size_t i = 1; i < n; ++i) {
        *end++ = times;
        end = writeDecimal(end, dims[i]);
    }
    return std::u16string(text, end);
}

std::u16string ioSizeDisplay(const oxArray* array, services::io::PrintFormat format,
                             bool parenthesize, bool bare) {
    // Without parenthesize the delimiters depend on whether the array is a cell. They are chosen
    // even when `bare` is set, which then leaves them out.
    const auto [open, close] =
        parenthesize ? std::make_pair(u'(', u')') : getCellDisplayDelimiters(oxIsCell(array));
    const std::u16string className = fl::i18n::to_ustring(getClassName(array));
    const std::u16string size = ioSizeString(array, format);
    std::u16string text;
    text.reserve(size.size() + className.size() + 3);
    if (!bare) {
        text += open;
    }
    text += size;
    text += u' ';
    text += className;
    if (!bare) {
        text += close;
    }
    return text;
}
