#pragma once

// The common printf conversions of the value writers, made by
// std::to_chars: "%<width>.<precision>f", "...e" and "...g" of a finite
// double, and "%<width><modifier>d" / "...u" of an integer of exactly the
// type the modifier reads. The text is printf's, byte for byte (to_chars
// with a precision is specified as printf); anything else (flags, literal
// text, non-finite values, other types) is left to snprintf.

#include <charconv>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <string>
#include <type_traits>

namespace services::io::printf_detail {

struct FastSpec {
    int width = 0;
    int precision = -1;
    char conversion = 0;
    // Length modifier: 'h' (short), 'l' (long), 'L' (long long), 0 (none).
    char modifier = 0;
};

// Parses the whole format as one conversion without flags; false otherwise.
inline bool parseFastSpec(const std::string& format, FastSpec& spec) {
    const char* p = format.c_str();
    if (*p++ != '%' || *p == '0') {
        return false;
    }
    int width = 0;
    for (; *p >= '0' && *p <= '9'; ++p) {
        width = width * 10 + (*p - '0');
        if (width > 200) {
            return false;
        }
    }
    spec.width = width;
    if (*p == '.') {
        ++p;
        int precision = 0;
        for (; *p >= '0' && *p <= '9'; ++p) {
            precision = precision * 10 + (*p - '0');
            if (precision > 60) {
                return false;
            }
        }
        spec.precision = precision;
    }
    if (p[0] == 'l' && p[1] == 'l') {
        spec.modifier = 'L';
        p += 2;
    } else if (*p == 'l' || *p == 'h') {
        spec.modifier = *p++;
    }
    spec.conversion = *p++;
    return *p == '\0';
}

// The text right-aligned in the spec's width; the count of characters.
inline int padded(char* out, const char* text, int length, int width) {
    const int pad = width > length ? width - length : 0;
    std::memset(out, ' ', static_cast<std::size_t>(pad));
    std::memcpy(out + pad, text, static_cast<std::size_t>(length));
    return pad + length;
}

// Formats one value into `out` (at least 320 characters); -1 when the
// conversion is not one of the fast ones.
template <class V>
int formatFast(char* out, const std::string& format, const V& value) {
    if constexpr (!std::is_arithmetic_v<V> || std::is_same_v<V, bool> || std::is_same_v<V, char> ||
                  std::is_same_v<V, signed char> || std::is_same_v<V, unsigned char>) {
        return -1;
    } else {
        FastSpec spec;
        if (!parseFastSpec(format, spec)) {
            return -1;
        }
        char text[128];
        std::to_chars_result r{};
        if constexpr (std::is_floating_point_v<V>) {
            const double x = static_cast<double>(value);
            if (spec.modifier != 0 || spec.precision < 0 || !std::isfinite(x)) {
                return -1;
            }
            std::chars_format form;
            switch (spec.conversion) {
                case 'f':
                    form = std::chars_format::fixed;
                    // A fixed text of a huge value can be long: printf's job.
                    if (std::fabs(x) >= 1e60) {
                        return -1;
                    }
                    break;
                case 'e':
                    form = std::chars_format::scientific;
                    break;
                case 'g':
                    form = std::chars_format::general;
                    break;
                default:
                    return -1;
            }
            r = std::to_chars(text, text + sizeof text, x, form, spec.precision);
        } else {
            if (spec.precision >= 0) {
                return -1;
            }
            const char c = spec.conversion;
            const char m = spec.modifier;
            // Exactly the type that printf reads for the modifier.
            const bool matches = (m == 'l' && c == 'd' && std::is_same_v<V, long>) ||
                                 (m == 'l' && c == 'u' && std::is_same_v<V, unsigned long>) ||
                                 (m == 'L' && c == 'd' && std::is_same_v<V, long long>) ||
                                 (m == 'L' && c == 'u' && std::is_same_v<V, unsigned long long>) ||
                                 (m == 0 && c == 'd' && std::is_same_v<V, int>) ||
                                 (m == 0 && c == 'u' && std::is_same_v<V, unsigned int>) ||
                                 (m == 'h' && (c == 'd' || c == 'u') && std::is_same_v<V, int>);
            if (!matches) {
                return -1;
            }
            if (m == 'h') {
                // printf converts the promoted int back to short.
                r = c == 'd' ? std::to_chars(text, text + sizeof text, static_cast<short>(value))
                             : std::to_chars(text, text + sizeof text,
                                             static_cast<unsigned short>(value));
            } else {
                r = std::to_chars(text, text + sizeof text, value);
            }
        }
        if (r.ec != std::errc()) {
            return -1;
        }
        return padded(out, text, static_cast<int>(r.ptr - text), spec.width);
    }
}

}  // namespace services::io::printf_detail
