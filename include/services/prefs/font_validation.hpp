#pragma once

// Validators of proposed font settings, for the host's settings machinery.
// Each returns when the value is acceptable and raises a user error of
// ORVANE:fontSettings otherwise; only the value is read.

#include <string>

#include <foundation/orvanedata/Array.hpp>
#include <services/export.hpp>

// Three whole numbers from 0 to 255 and optionally a fourth from 0 to 1.
SERVICES_API void validateFontColor(const std::u16string& node, const std::u16string& key,
                                    foundation::orvanedata::Array& value);
// A number from 1 to 100, or a text of a number and "pt" (1 to 100) or "px"
// (1 to 133).
SERVICES_API void validateFontSize(const std::u16string& node, const std::u16string& key,
                                   foundation::orvanedata::Array& value);
// "plain" only alone.
SERVICES_API void validateFontStyle(const std::u16string& node, const std::u16string& key,
                                    foundation::orvanedata::Array& value);
