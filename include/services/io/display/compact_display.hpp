#pragma once

// The one-line text of a numeric or logical array (dense or sparse) shown
// inside a cell or a structure field: every element, or as many leading
// elements as fit followed by an ellipsis (the size text handed back on its
// own), or the verdict that the array does not fit the width.

#include <string>

#include <ox/ox.hpp>
#include <services/export.hpp>
#include <services/io/printutil/container_display_contract.hpp>

namespace services::io::impl {

struct CompactDisplayOutput {
    // displayText holds the text to show (the full or the shortened form).
    bool hasDisplayText = false;
    // Left to callers; the compact display leaves it empty.
    std::u16string extraText;
    // Width of the result in character cells.
    double displayWidth = 0.0;
    // The full text, or the shortened text ending in a blank, the ellipsis
    // and a blank.
    std::u16string displayText;
    bool exceedsWidth = false;
    // Only with the shortened form: the size text without its parentheses.
    std::u16string sizeText;
};

// The compact text of `array` within `availableWidth` character cells
// (UTF-16 code units; the ellipsis counts its display width). A negative or
// NaN width never fits; an infinite one has no limit. Of the contract only
// displayKind, printFormat and elementSeparatorWidth are read. Arrays that
// are not numeric or logical are refused with the array library's errors.
SERVICES_API CompactDisplayOutput ioTryToWriteVectorHelper(
    const oxArray* array, double availableWidth, const ContainerDisplayContract& contract);

}  // namespace services::io::impl
