#pragma once

// The text of a builtin's argument, read without copying.

#include <string_view>

#include <ox/ox.hpp>
#include <resource_core/BaseMsgID.hpp>

namespace ORVANE::string {

struct MustBeStringScalarOrCharacterVector : resource_core::BaseMsgID {
    MustBeStringScalarOrCharacterVector()
        : BaseMsgID("ORVANE:string", "MustBeStringScalarOrCharacterVector") {}
};
struct MissingNotSupported : resource_core::BaseMsgID {
    MissingNotSupported() : BaseMsgID("ORVANE:string", "MissingNotSupported") {}
};

}  // namespace ORVANE::string

namespace services::common {

// The UTF-16 text of a char array or of a string scalar, as a view into the
// argument's own storage (valid while the argument lives unchanged). With
// rowVectorOnly, a char array must be 1-by-n or 0-by-0; otherwise any char
// array gives its characters in storage order.
// "ORVANE:string:MustBeStringScalarOrCharacterVector" for anything else,
// "ORVANE:string:MissingNotSupported" for a missing string scalar.
std::u16string_view getTextArgumentView(const oxArray* array, bool rowVectorOnly);

// Raises "ORVANE:string:MissingNotSupported".
[[noreturn]] void throwMissingNotSupported();

}  // namespace services::common
