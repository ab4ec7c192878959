#pragma once

// The common scale factor line above the columns of a displayed array, and
// the internal error the column-header texts raise when ICU fails to build
// or apply a header's message format.

#include <string>

#include <foundation/core/except/Exception.hpp>
#include <fl/i18n/MessageCatalog.hpp>
#include <foundation/core/io/uostream.hpp>

#include <services/io/vocabulary/PrintFormat.hpp>

namespace services::io {

// Writes the factor and the spacing text through ostreamPrintf (the
// printers pass " %9.1e *\n%s"); returns the count of narrow characters.
// A spacing other than compact or loose: std::invalid_argument
// "services::io::FormatSpacing", nothing written.
int printCommonScaleFactor(const std::string& format, std::basic_ostream<char16_t>& stream,
                           const double& scaleFactor, const FormatSpacing& spacing);

}  // namespace services::io

namespace foundation::core::except::detail {

// An internal fault that carries a copy of a platform error E (a
// std::exception): catchable as IInternalException, as E and as
// std::exception (one virtual base on both paths).
template <class E>
class AnonymousInternalException : public virtual IInternalException, public E {
  public:
    explicit AnonymousInternalException(const E& error) : E(error) {}
    AnonymousInternalException(const AnonymousInternalException&) = default;
    ~AnonymousInternalException() override = default;

    AnonymousInternalException* clone() const override {
        return new AnonymousInternalException(*this);
    }
    [[noreturn]] void rethrow() const override { throw *this; }
    const char* what() const noexcept override { return E::what(); }
    // The UTF-16 text of the error: the carried error's text.
    std::u16string ToUstring() const;
};

}  // namespace foundation::core::except::detail

#include <fl/i18n/convert.hpp>

template <class E>
std::u16string foundation::core::except::detail::AnonymousInternalException<E>::ToUstring() const {
    return fl::i18n::to_ustring(E::what());
}
