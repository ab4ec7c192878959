#pragma once

// The text of one element decided from that element alone, as the compact
// displays show it: no common scale, no leading blanks.

#include <string>

#include "services/io/format/number_text.hpp"

namespace services::io::display_detail {

// A scaled value that is not whole is written in the exponent form of short
// and long; every other format stays.
inline PrintFormat exponentFormFor(PrintFormat format, const FormatTypeAndScale& decision) {
    if (decision.formatType != 0 && decision.scaleExponent != 0) {
        if (format == PrintFormatShort) {
            return PrintFormatShortE;
        }
        if (format == PrintFormatLong) {
            return PrintFormatLongE;
        }
    }
    return format;
}

// Unscaled, "true"/"false" allowed for logical values; may be empty (a
// zero under "+").
template <class T>
std::u16string elementText(const T& value, PrintFormat format) {
    const FormatTypeAndScale decision = DetermineFormatTypeAndScale().computeForRange(
        &value, &value + 1, static_cast<const void*>(nullptr), format);
    const WriteValue writer{exponentFormFor(format, decision), inlineText, decision, 1.0, true};
    return text_detail::writeToText(writer, value, true);
}

}  // namespace services::io::display_detail
