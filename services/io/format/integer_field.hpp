#pragma once

// Integer field formats ("%6ld", "%5hu", "%21llu") with the argument type
// that goes with each kind's length modifier, and the digit count and
// decimal logarithm of a largest magnitude.

#include <cmath>
#include <cstdint>
#include <sstream>
#include <string>
#include <type_traits>

namespace services::io {

// The printf length modifier of a C integer type.
template <class T>
const char* printfLengthModifier();
template <>
inline const char* printfLengthModifier<short>() {
    return "hd";
}
template <>
inline const char* printfLengthModifier<unsigned short>() {
    return "hu";
}
template <>
inline const char* printfLengthModifier<long>() {
    return "ld";
}
template <>
inline const char* printfLengthModifier<unsigned long>() {
    return "lu";
}
template <>
inline const char* printfLengthModifier<long long>() {
    return "lld";
}
template <>
inline const char* printfLengthModifier<unsigned long long>() {
    return "llu";
}

// Per element kind: the C type whose modifier the field format carries, and
// the type the value is passed as. printf reads back exactly what it is
// given: "ld" gets a long, "lu" an unsigned long, "hd" and "hu" an int (the
// promoted short), "lld"/"llu" a long long / unsigned long long.
template <class T>
struct IntegerFieldKind;
template <>
struct IntegerFieldKind<std::int8_t> {
    using modifier = long;
    using argument = long;
};
template <>
struct IntegerFieldKind<std::uint8_t> {
    using modifier = long;
    using argument = long;
};
template <>
struct IntegerFieldKind<std::int16_t> {
    using modifier = short;
    using argument = int;
};
template <>
struct IntegerFieldKind<std::uint16_t> {
    using modifier = unsigned short;
    using argument = int;
};
template <>
struct IntegerFieldKind<std::int32_t> {
    using modifier = long;
    using argument = long;
};
template <>
struct IntegerFieldKind<std::uint32_t> {
    using modifier = unsigned long;
    using argument = unsigned long;
};
template <>
struct IntegerFieldKind<std::int64_t> {
    using modifier = long long;
    using argument = long long;
};
template <>
struct IntegerFieldKind<std::uint64_t> {
    using modifier = unsigned long long;
    using argument = unsigned long long;
};
template <>
struct IntegerFieldKind<bool> {
    using modifier = long;
    using argument = long;
};

template <class T>
typename IntegerFieldKind<T>::argument toPrintfArgument(const T& value) {
    return static_cast<typename IntegerFieldKind<T>::argument>(value);
}

// "%" + width + the kind's modifier.
template <class T>
std::string buildIntegerFieldFormat(std::uint32_t width) {
    std::ostringstream text;
    text << '%' << width << printfLengthModifier<typename IntegerFieldKind<T>::modifier>();
    return text.str();
}

// The formats of the widths 0 to 39 of a kind, built together on first use.
template <class T>
const std::string* integerFieldFormatCache() {
    struct Cache {
        std::string entries[40];
        Cache() {
            for (std::uint32_t w = 0; w < 40; ++w) {
                entries[w] = buildIntegerFieldFormat<T>(w);
            }
        }
    };
    static const Cache cache;
    return cache.entries;
}

// Widths 0 to 39 come from the cache; wider ones are built on each call.
template <class T>
std::string getIntegerFieldFormat(std::uint32_t width) {
    return width < 40 ? integerFieldFormatCache<T>()[width] : buildIntegerFieldFormat<T>(width);
}

struct DigitCountAndExponent {
    std::int32_t digits;
    double logarithm;
};

// From a largest magnitude x (never negative): floor(log10 x) + 1 (1 for 0;
// in single precision for float) and log10 x, x first raised by 5e-5 when
// above 999 (0 for 0). The caller truncates the logarithm to the exponent.
template <class T>
DigitCountAndExponent digitCountAndExponent(T x) {
    if (x == T(0)) {
        return {1, 0.0};
    }
    std::int32_t digits;
    if constexpr (std::is_same_v<T, float>) {
        digits = static_cast<std::int32_t>(std::floor(std::log10(x))) + 1;
    } else {
        digits = static_cast<std::int32_t>(std::floor(std::log10(static_cast<double>(x)))) + 1;
    }
    const double d = static_cast<double>(x);
    const double logarithm = x > T(999) ? std::log10(d + 0.00005) : std::log10(d);
    return {digits, logarithm};
}

}  // namespace services::io
