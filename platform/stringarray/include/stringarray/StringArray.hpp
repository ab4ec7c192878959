#pragma once

// The string-array library: arrays whose elements are UTF-16 texts or missing.
// A string array is an object array (class id 18, never char's 4) whose class
// name is "string" (oxGetClassName, oxIsA); its elements live in the array, so
// the array library's copy, shared copy and destruction serve it unchanged.

#include <cstddef>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include <ox/matrix.hpp>
#include <platform/api.hpp>

namespace Dunmarrow::String {

// One element: the text, or std::nullopt for a missing string.
using Element = std::optional<std::u16string>;

// A string array of those dimensions (normalised as the array library does)
// holding the elements in column-major order. std::invalid_argument when the
// number of elements is not the product of the dimensions.
KQ_PLATFORM_API matrix::array_ptr createStringArray(const std::vector<std::size_t>& dims,
                                                    std::vector<Element> elements);
// A 1-by-1 string array of the text.
KQ_PLATFORM_API matrix::array_ptr createStringArray(const std::u16string& text);

// Whether the array is a string array (false for null).
KQ_PLATFORM_API bool isString(const oxArray* array);

// The elements of a string array, in column-major order: the element count
// is the span's size, each element a text or missing. The span points into
// the array and is valid while the array lives unchanged.
// std::invalid_argument "Array is not a string array." for any other array.
KQ_PLATFORM_API std::span<const Element> getString(const oxArray* array);

// Whether the array is one text: a char row (1-by-n, n >= 1) or a string
// scalar that is not missing.
//   allowMissing:   a missing string scalar counts too;
//   allowEmptyChar: an empty char array of shape 1-by-0 or 0-by-0 counts too.
// (A non-missing string scalar counts whatever its length.)
KQ_PLATFORM_API bool isScalarText(const oxArray* array, bool allowMissing = false,
                                  bool allowEmptyChar = false);

}  // namespace Dunmarrow::String
