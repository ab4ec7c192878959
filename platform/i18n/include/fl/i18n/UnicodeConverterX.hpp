#pragma once

// The registry of character sets for narrow-text conversion, and the
// calling thread's default character set.

#include <stdexcept>
#include <string>

#include <platform/api.hpp>

namespace Dunmarrow::I18N {

// A character-set name that no converter knows.
class KQ_PLATFORM_API InvalidCharacterSetException : public std::invalid_argument {
  public:
    explicit InvalidCharacterSetException(const std::string& name);
    ~InvalidCharacterSetException() override;
    const std::string& name() const { return fName; }

  private:
    std::string fName;
};

// One known character set. Objects are made on first use, one per character
// set whatever alias named it, and live as long as the process.
class KQ_PLATFORM_API UnicodeConverterX {
  public:
    // The character set of that name; a null or empty name gives the calling
    // thread's default. InvalidCharacterSetException for an unknown name.
    static UnicodeConverterX* getThreadSpecific(const char* name);
    // The canonical name ("UTF-8", "ISO-8859-1", "windows-1252", ...); the
    // empty text for null. The text lives as long as the process.
    static const char* getName(const UnicodeConverterX* converter);
    // The name of the calling thread's default character set: "UTF-8", the
    // narrow text of this port, until the thread sets another.
    static const char* getDefaultName();
    // Makes the named character set the calling thread's default.
    // InvalidCharacterSetException (and no change) for an unknown name.
    static void pushTssDefaultConvName(const char* name);

    const std::string& name() const { return fName; }

    UnicodeConverterX(const UnicodeConverterX&) = delete;
    UnicodeConverterX& operator=(const UnicodeConverterX&) = delete;

  private:
    explicit UnicodeConverterX(std::string name) : fName(std::move(name)) {}
    ~UnicodeConverterX() = default;
    std::string fName;
    friend struct ConverterRegistry;
};

}  // namespace Dunmarrow::I18N
