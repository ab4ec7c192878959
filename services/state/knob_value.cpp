/*
 * Reads an environment variable as text and, separately, converts such text to an int, so a caller
 * can deal with an absent value before facing the exceptions of the conversion.
 */
#include "services/state/knob_value.hpp"

#include <cstdint>
#include <cstdlib>
#include <limits>
#include <stdexcept>

namespace services::threading::detail {

int parseKnob(const std::string& text) {
    std::size_t i = 0;
    while (i < text.size() && (text[i] == ' ' || (text[i] >= '\t' && text[i] <= '\r'))) {
        ++i;
    }
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
        negative = text[i] == '-';
        ++i;
    }
    if (i >= text.size() || text[i] < '0' || text[i] > '9') {
        throw std::invalid_argument("invalid stoi argument");
    }
    // The largest magnitude accepted, one above the largest int. It is valid only after a minus
    // sign: with a 32-bit int, "-2147483648" converts and "2147483648" throws.
    constexpr std::int64_t kLimit = std::int64_t{std::numeric_limits<int>::max()} + 1;
    std::int64_t value = 0;
    bool outOfRange = false;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
        // Once out of range, further digits are skipped unread, so a long run of them cannot
        // overflow the 64-bit value.
        if (!outOfRange) {
            value = value * 10 + (text[i] - '0');
            outOfRange = value > kLimit;
        }
    }
    if (outOfRange || (!negative && value == kLimit)) {
        throw std::out_of_range("stoi argument out of range");
    }
    return static_cast<int>(negative ? -value : value);
}

std::optional<std::string> knob(const char* name) {
    const char* value = std::getenv(name);
    if (value == nullptr || *value == '\0') {
        return std::nullopt;
    }
    return std::string(value);
}

}  // namespace services::threading::detail
