#pragma once

#include <string>

#include <services/export.hpp>

namespace foundation::feature {
template <int N>
class Feature;  // foundation/feature/Feature.hpp
}  // namespace foundation::feature

// The special characters the command window draws.
SERVICES_API char16_t GetEllipsisCharacter();                    // U+2026
SERVICES_API std::u16string GetEllipsisCharacterForNoDesktop();  // "..."
SERVICES_API char16_t GetKnuckleCharacter();                     // U+21B5, a line end
SERVICES_API char16_t GetLeftArrowCharacter();                   // U+2190
SERVICES_API char16_t GetRightArrowCharacter();                  // U+2192
SERVICES_API char16_t GetVerticalEllipsisCharacter();            // U+22EE

namespace services::io {

// Whether a single-key callback is waiting for a key (defined with the
// key-press callback state).
SERVICES_API bool waitingForSingleCharacterInput();

// A key pressed while a single-key answer is expected (context: who asked,
// "more" for the pager): queued as typed-ahead input when the input requester
// is 4 or 8 (or "js_singlekeypress_DOT" is on) and "js_singlekeypress" is on;
// dropped silently otherwise, also when the typeahead buffer is full.
SERVICES_API void keyPressHelperFcn(char key, const std::string& context);

// The handle of the per-machine switch "js_singlekeypress".
SERVICES_API foundation::feature::Feature<1>& jsSingleKeyPressFeature();

}  // namespace services::io
