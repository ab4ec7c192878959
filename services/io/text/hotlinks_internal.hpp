#pragma once

// What the library's other areas ask of the display traits beside the
// hyperlink markup.

namespace services::io::detail {

// Whether a desktop front end is running (the webui switch's value at the
// first call chooses how to ask).
bool probeDesktopInUse();

// The length limit of displayed text values: 10000.
double GetDisplayTextLengthLimit();

}  // namespace services::io::detail
