#pragma once

// How a display of values inside a container wants one element shown: the
// record it hands to the compact display and to the compact-text accessor
// factories. Other modules build it, so its fields keep this order and these
// types.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include <services/export.hpp>
#include <services/io/vocabulary/PrintFormat.hpp>

struct InterruptStateData;  // ut/interrupt.hpp

namespace services::io {

struct ContainerDisplayContract {
    // 2: an element too wide is shown in full or not at all, and its size
    // text carries no delimiters; any other value allows a shortened form.
    std::uint32_t displayKind = 0;
    bool extraFlag1 = false;
    bool extraFlag2 = false;
    bool extraFlag3 = false;
    bool usesDesktop = false;
    bool extraFlag4 = false;
    bool extraFlag5 = false;
    PrintFormat printFormat = PrintFormatShort;
    FormatSpacing formatSpacing = FormatSpacingLoose;
    std::u16string extraText1;
    std::u16string extraText2;
    std::shared_ptr<InterruptStateData> interruptState;
    std::size_t windowColumns = 0;
    std::u16string openDelimiter;
    std::u16string closeDelimiter;
    std::u16string elementSeparator;
    // The lengths of the three texts above (UTF-16 code units), set after them.
    std::size_t openDelimiterLength = 0;
    std::size_t closeDelimiterLength = 0;
    double elementSeparatorWidth = 0.0;
};

namespace impl {

// The contract this library builds for itself: kind 0, the desktop state and
// window width of now, loose spacing, the current interrupt state, "[", "]"
// and " " with their lengths, format `format`.
SERVICES_API ContainerDisplayContract makeStandardContainerDisplayContract(PrintFormat format);

}  // namespace impl

}  // namespace services::io
