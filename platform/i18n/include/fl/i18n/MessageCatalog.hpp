#pragma once

#include <exception>
#include <string>

#include <platform/api.hpp>
#include <resource_core/BaseMsgID.hpp>

namespace fl::i18n {

// The English message catalog. Texts use ICU message syntax ({0}, {1}, ...
// for the message id's arguments) and live in the resource file
// platform/i18n/resources/messages_en.txt, compiled into the library.
class KQ_PLATFORM_API MessageCatalog {
  public:
    // Raised when ICU cannot build or apply the catalog text of a message.
    class KQ_PLATFORM_API MessageFormatIncorrect : public std::exception {
      public:
        const char* what() const noexcept override;
    };

    // The formatted text of the message. An id the catalog does not know
    // yields its error identifier, so no error is ever left without a text.
    static std::u16string get_message(const resource_core::BaseMsgID& id);
    // Whether the catalog holds a text for component and key.
    static bool has_message(const std::string& component, const std::string& key);
};

}  // namespace fl::i18n
