#pragma once

#include <string>

struct UConverter;

namespace fl::i18n::detail {

// An ICU converter for the character set (aliases resolved; the empty name
// is the calling thread's default), its resolved name in `resolved`. Without
// `substitute`, ill-formed input and unmappable characters stop a
// conversion instead of becoming substitutes. An unknown name throws
// Dunmarrow::I18N::InvalidCharacterSetException.
UConverter* open_converter(const std::string& charset, bool substitute, std::string& resolved);

}  // namespace fl::i18n::detail
