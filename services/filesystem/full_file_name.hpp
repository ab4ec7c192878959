#pragma once

#include <cstddef>

// Joins a narrow folder and file name with one separator into `output`
// (capacity `outputSize` bytes, NUL included). A result that does not fit
// raises ORVANE:fileio:filenameTooLong and leaves `output` as it was.
void ioFullFileName(char* output, std::size_t outputSize, const char* folder, const char* name);
