/*
 * Gives the character error a literal as its text, so what() allocates nothing and cannot fail.
 */
#include <foundation/ustring/ctype.hpp>

namespace foundation::ustring {

CtypeExceptionBase::~CtypeExceptionBase() = default;
CtypeInvalidCharacter::~CtypeInvalidCharacter() = default;
const char* CtypeInvalidCharacter::what() const noexcept {
    return "Invalid character error.";
}

}  // namespace foundation::ustring
