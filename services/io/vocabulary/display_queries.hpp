#pragma once

// What the value writers and the sign line ask of the command window while
// they write: the true/false setting and the pager's stop request. The
// settings and the text services install the answers when the library
// loads, so that format includes neither of them.

namespace services::io {

// The setting "UseTrueFalseForLogical" of the calling machine, read anew on
// every call; false until the settings install their reader.
bool displayUseTrueFalse();
void installDisplayUseTrueFalse(bool (*read)());

// Reads and clears the pager's stop-printing request: 1 when it was set; 0
// until the text services install their reader.
int displayStopPrinting();
void installDisplayStopPrinting(int (*read)());

}  // namespace services::io
