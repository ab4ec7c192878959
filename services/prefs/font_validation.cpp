// Validators of proposed font colours, sizes and styles.

#include <services/prefs/font_validation.hpp>

#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string>

#include <fl/i18n/convert.hpp>

#include "services/common/user_error.hpp"
#include "services/prefs/prefs_errors.hpp"

namespace {

using foundation::orvanedata::Array;
using foundation::orvanedata::ArrayType;

// Tested finite and in range before any conversion to an integer.
bool isColorComponent(double v) {
    // The floor test rejects fractions: 127 passes, 127.5 does not.
    return std::isfinite(v) && v >= 0.0 && v <= 255.0 && v == std::floor(v);
}

// The element is read and compared in its own type, without a detour through double. Both limits
// fit the narrowest type used, int8, whose maximum is 127.
template <class T>
bool inSizeRange(const Array& value) {
    const T v = value[0];
    return v >= T(1) && v <= T(100);  // false for NaN
}

// "<number><unit>": pt from 1 to 100, px from 1 to 133; the number is read
// as strtod reads it (leading blanks skipped, the rest before the unit
// ignored).
bool isSizeText(const std::u16string& text) {
    // Shorter text cannot hold a unit, and substr below would get a wrapped-around start. A bare
    // "px" passes this test but leaves an empty number, which the end == start test rejects.
    if (text.size() < 2) {
        return false;
    }
    const std::u16string unit = text.substr(text.size() - 2);
    const std::string number = fl::i18n::to_string(text.substr(0, text.size() - 2));
    const char* start = number.c_str();
    char* end = nullptr;
    // strtod sets errno on a range error but does not clear it on success, so a leftover ERANGE
    // would reject a good number.
    errno = 0;
    const double v = std::strtod(start, &end);
    if (end == start || errno == ERANGE) {
        return false;
    }
    // The unit is matched exactly, so "12PX" fails. The limits differ by unit: "120px" is
    // accepted, "120pt" is not.
    if (unit == u"px") {
        return v >= 1.0 && v <= 133.0;
    }
    if (unit == u"pt") {
        return v >= 1.0 && v <= 100.0;
    }
    return false;
}

bool isValidSize(const Array& value) {
    const std::size_t n = value.getNumberOfElements();
    switch (value.getType()) {
        // Character data is one text whatever its element count; a string array must hold exactly
        // one element, tested before it is converted.
        case ArrayType::CHAR:
            return isSizeText(toUTF16(value));
        case ArrayType::STRING:
            return n == 1 && isSizeText(toUTF16(value));
        default:
            break;
    }
    // From here on only numeric scalars can pass; a type not listed in the second switch is
    // refused.
    if (n != 1) {
        return false;
    }
    switch (value.getType()) {
        case ArrayType::DOUBLE:
            return inSizeRange<double>(value);
        case ArrayType::SINGLE:
            return inSizeRange<float>(value);
        case ArrayType::INT8:
            return inSizeRange<std::int8_t>(value);
        case ArrayType::UINT8:
            return inSizeRange<std::uint8_t>(value);
        case ArrayType::INT16:
            return inSizeRange<std::int16_t>(value);
        case ArrayType::UINT16:
            return inSizeRange<std::uint16_t>(value);
        case ArrayType::INT32:
            return inSizeRange<std::int32_t>(value);
        case ArrayType::UINT32:
            return inSizeRange<std::uint32_t>(value);
        case ArrayType::INT64:
            return inSizeRange<std::int64_t>(value);
        case ArrayType::UINT64:
            return inSizeRange<std::uint64_t>(value);
        default:
            return false;
    }
}

}  // namespace

void validateFontColor(const std::u16string&, const std::u16string&, Array& value) {
    const std::size_t n = value.getNumberOfElements();
    bool valid = n == 3 || n == 4;
    // The loop is skipped when the count is wrong and stops at the first bad component, so no
    // element is read that does not exist. As an example, [255 0 128 0.5] is valid, while [255 0
    // 128 2] fails on its fourth element.
    for (std::size_t i = 0; valid && i < 3; ++i) {
        valid = isColorComponent(value[i]);
    }
    if (valid && n == 4) {
        const double alpha = value[3];
        valid = alpha >= 0.0 && alpha <= 1.0;  // false for NaN
    }
    if (!valid) {
        services::detail::throwUserError(ORVANE::fontSettings::InvalidFontColor());
    }
}

void validateFontSize(const std::u16string&, const std::u16string&, Array& value) {
    if (!isValidSize(value)) {
        services::detail::throwUserError(ORVANE::fontSettings::InvalidFontSize());
    }
}

void validateFontStyle(const std::u16string&, const std::u16string&, Array& value) {
    const std::size_t n = value.getNumberOfElements();
    // A lone style is accepted here whatever it is, "plain" included; "plain" is refused only in
    // combination, as in ["bold" "plain"].
    if (n < 2) {
        return;
    }
    for (std::size_t i = 0; i < n; ++i) {
        if (value[i] == std::u16string(u"plain")) {
            services::detail::throwUserError(ORVANE::fontSettings::InvalidFontStyle());
        }
    }
}
