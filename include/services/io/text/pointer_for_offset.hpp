#pragma once

// The pointer line under an error position: blanks up to the display column
// of a unit of a text, then a pointer character.

#include <cstddef>
#include <string>

#include <ox/matrix_fwd.hpp>
#include <services/export.hpp>

// The pointer line for the unit at index `offset` (in UTF-16 units; any
// offset, offsets past the end measuring the whole text).
SERVICES_API std::u16string ioGetPointerForOffset(const std::u16string& text, std::size_t offset,
                                                  char16_t pointer);
// The same with the current output stream's error pointer ('|' or U+2191).
SERVICES_API std::u16string ioGetPointerForOffset(const std::u16string& text, std::size_t offset);
SERVICES_API std::u16string ioGetPointerForOffset(const char16_t* text, std::size_t length,
                                                  std::size_t offset, char16_t pointer);
SERVICES_API std::u16string ioGetPointerForOffset(const char16_t* text, std::size_t length,
                                                  std::size_t offset);

// The builtin: a text without line ends and a 1-based position (1 to the
// text's length + 1); returns the pointer line as a string scalar.
SERVICES_API void getPointerForOffsetBuiltin(int nlhs, matrix::array_ptr* plhs, int nrhs,
                                             const oxArray* prhs[]);
