#pragma once

// The process's global locale, as the locale environment (LC_ALL, LC_*,
// LANG) describes it, and the system language. Nothing here calls
// setlocale: the C runtime's own locale is left alone.

#include <cstdint>
#include <memory>
#include <string>

#include <boost/variant.hpp>

#include <platform/api.hpp>

namespace fl::i18n {

class KQ_PLATFORM_API KqLocale {
  public:
    // A locale property: text, or a value of another kind. Reading the text
    // of a value that holds none throws boost::bad_get.
    using property_value = boost::variant<std::string, std::int64_t, bool>;

    // Six categories, 0 to 5: "LC_CTYPE", "LC_NUMERIC", "LC_TIME",
    // "LC_COLLATE", "LC_MONETARY", "LC_MESSAGES". Others: std::out_of_range.
    static constexpr int kCategoryCount = 6;
    static std::string getLcCategoryName(int category);

    // The locale of each category as the environment names it, without its
    // character set ("en_US", "de_DE@euro", "C"), and the character set of
    // LC_CTYPE.
    KqLocale(const std::string (&categoryLocales)[kCategoryCount], std::string encoding);
    virtual ~KqLocale();

    // The locale name of a category (std::out_of_range for another number).
    virtual std::string get_lc_name(int category) const;
    // The name of the character set of the locale ("UTF-8", "US-ASCII", ...).
    virtual std::string get_encoding_name() const;
    // The character set to use for a purpose: the terminal (true) or the Java
    // virtual machine (false). Both are the locale's character set here.
    virtual property_value get_encoding(bool forTerminal) const;

    // The global locale: made from the environment at first use, unless
    // set_global installed another.
    static std::shared_ptr<const KqLocale> global();
    // Installs a global locale (hosts and tests); null goes back to the one
    // made from the environment.
    static void set_global(std::shared_ptr<const KqLocale> locale);

  private:
    std::string fCategories[kCategoryCount];
    std::string fEncoding;
};

// How the global locale was set up from the environment.
class KQ_PLATFORM_API KqLcUtil {
  public:
    // Where the locale came from.
    static std::string getInitStatusMsg();
    // What could not be used (a locale the system does not have), one line
    // each; empty when everything was used.
    static std::string getInitWarningMsg();
};

// The language of the system as a Windows-style language identifier (0x0409
// English (US), 0x0411 Japanese (Japan), ...), read afresh from the locale
// environment: LC_ALL, else LC_MESSAGES, else LANG. A language named without
// a territory gets its default one ("ja" is 0x0411). The C and POSIX locales
// and an unset environment give 0x0409; an unknown language gives 0.
KQ_PLATFORM_API std::uint16_t system_default_language_id();

}  // namespace fl::i18n
