#pragma once

// The decision behind the header line above a displayed array: no header,
// the class text alone, or a catalog message (with the non-zeros suffix of a
// sparse array). Kept apart from its text so that the choice itself can be
// checked.

#include <optional>
#include <string>

#include <ox/ox.hpp>
#include <resource_core/BaseMsgID.hpp>

namespace services::io::impl {

struct HeaderChoice {
    enum Kind { None, ClassAlone, Message };
    Kind kind = None;
    std::u16string classText;                          // ClassAlone
    std::optional<resource_core::BaseMsgID> message;   // Message
    std::optional<resource_core::BaseMsgID> nonzeros;  // the suffix, when there is one
};

// The header of any array (the array library's class errors for an array
// whose flags and class disagree).
HeaderChoice chooseHeader(const oxArray* array);
// Its text: empty for no header.
std::u16string headerText(const HeaderChoice& choice);

}  // namespace services::io::impl
