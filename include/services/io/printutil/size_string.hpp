#pragma once

// Size text: the extent of an array (2×3, 1×4×2, 5-D) and, for a class
// object, the size its class reports or spells out itself.

#include <string>

#include <ox/ox.hpp>
#include <services/export.hpp>
#include <services/io/vocabulary/PrintFormat.hpp>

// The dimensions joined by the times character (ioGetTimesCharacter), or the
// count followed by "-D" for five dimensions or more. Class objects and
// opaque arrays use their class's size while a machine is active; `format`
// serves only the texts a class spells out itself.
SERVICES_API std::u16string ioSizeString(const oxArray* array, services::io::PrintFormat format);

// The size text, a blank and the class name: inside "(" and ")" when
// `parenthesize`, else "{" "}" for a cell and "[" "]" for any other array;
// without delimiters when `bare` (which wins over `parenthesize`).
SERVICES_API std::u16string ioSizeDisplay(const oxArray* array, services::io::PrintFormat format,
                                          bool parenthesize, bool bare);
