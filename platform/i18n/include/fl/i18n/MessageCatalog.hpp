#pragma once

#include <cstddef>
#include <exception>
#include <string>
#include <string_view>

#include <platform/api.hpp>
#include <resource_core/BaseMsgID.hpp>

namespace fl::i18n {

// The English message catalog. Texts use ICU message syntax ({0}, {1}, ...
// for the message id's arguments). The platform's own texts live in
// platform/i18n/resources/messages_en.txt; every other library adds its own
// resource files (same format) at load through add_resource.
class KQ_PLATFORM_API MessageCatalog {
  public:
    // Raised when ICU cannot build or apply the catalog text of a message.
    // (std::exception is a virtual base, so errors that mix this in with the
    // platform family still have exactly one.)
    class KQ_PLATFORM_API MessageFormatIncorrect : public virtual std::exception {
      public:
        const char* what() const noexcept override;
    };

    // The formatted text of the message. An id the catalog does not know
    // yields its error identifier, so no error is ever left without a text.
    static std::u16string get_message(const resource_core::BaseMsgID& id);
    // Adds the texts of one resource file (the bytes of a messages_en.txt)
    // under a resource name ("services/io"). An id already known keeps its
    // first text; a name registered before is ignored (false).
    static bool add_resource(std::string_view name, const unsigned char* data, std::size_t size);
    // Whether the catalog holds a text for component and key.
    static bool has_message(const std::string& component, const std::string& key);
};

}  // namespace fl::i18n
