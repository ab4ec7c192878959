#pragma once

// Errors of the character-class functions over UTF-16 text.

#include <exception>

#include <platform/api.hpp>

namespace foundation::ustring {

class KQ_PLATFORM_API CtypeExceptionBase : public virtual std::exception {
  public:
    ~CtypeExceptionBase() override;
};

// A character outside the range a function handles (ASCII folding meets a
// character above U+007F). what(): "Invalid character error."
class KQ_PLATFORM_API CtypeInvalidCharacter : public CtypeExceptionBase {
  public:
    ~CtypeInvalidCharacter() override;
    const char* what() const noexcept override;
};

}  // namespace foundation::ustring
