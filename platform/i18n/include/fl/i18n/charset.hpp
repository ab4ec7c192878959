#pragma once

// Character-set detection and the converters between UTF-16 and a named
// narrow character set (ICU's converters underneath).

#include <cstddef>
#include <memory>
#include <mutex>
#include <ostream>
#include <stdexcept>
#include <string>
#include <string_view>

#include <platform/api.hpp>

struct UConverter;

namespace fl::i18n {

// Names the character set a byte buffer is most likely in ("UTF-8" for text
// that is UTF-8, ASCII included). Remarks on a doubtful or failed guess go to
// `remarks`, one line each. When nothing is recognised the answer is
// `unknownName` (as UTF-8).
KQ_PLATFORM_API std::string detect_charset(const char* bytes, std::size_t length,
                                           std::ostream& remarks, std::u16string_view unknownName);

// A conversion that `substitute` false refuses: input that is ill-formed in
// its character set, or a character the target set cannot hold.
class KQ_PLATFORM_API conversion_error : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
    ~conversion_error() override;
};

namespace detail {
// One ICU converter, used by one conversion at a time.
class KQ_PLATFORM_API icu_converter {
  public:
    // Empty name: the calling thread's default character set.
    // Dunmarrow::I18N::InvalidCharacterSetException for an unknown name.
    icu_converter(const std::string& charset, bool substitute);
    ~icu_converter();
    icu_converter(const icu_converter&) = delete;
    icu_converter& operator=(const icu_converter&) = delete;

    const std::string& charset() const { return fCharset; }
    std::u16string to_utf16(const char* input, std::size_t length) const;
    std::string from_utf16(const char16_t* input, std::size_t length) const;

  private:
    std::string fCharset;
    UConverter* fConverter;
    mutable std::mutex fMutex;
};
}  // namespace detail

// Narrow text in a character set to UTF-16. With `substitute`, ill-formed
// input becomes U+FFFD; without it, conversion_error is thrown. The empty
// name is the calling thread's default character set at construction.
class KQ_PLATFORM_API codecvt_string_to_ustring {
  public:
    codecvt_string_to_ustring(const std::string& charset, bool substitute);
    // The canonical name of the character set.
    const std::string& charset() const { return fImpl.charset(); }
    // The number of UTF-16 units the whole input converts to.
    std::size_t get_destination_size(const char* input, std::size_t length) const;
    // Converts the input; writes at most `capacity` units and returns how
    // many it wrote.
    std::size_t convert(char16_t* output, std::size_t capacity, const char* input,
                        std::size_t length) const;
    std::u16string convert(std::string_view input) const;

  private:
    detail::icu_converter fImpl;
};

// UTF-16 to narrow text in a character set. With `substitute`, a character
// the set cannot hold (or a lone surrogate) becomes the set's substitution
// character; without it, conversion_error is thrown.
class KQ_PLATFORM_API codecvt_ustring_to_string {
  public:
    codecvt_ustring_to_string(const std::string& charset, bool substitute);
    const std::string& charset() const { return fImpl.charset(); }
    std::size_t get_destination_size(const char16_t* input, std::size_t length) const;
    std::size_t convert(char* output, std::size_t capacity, const char16_t* input,
                        std::size_t length) const;
    std::string convert(std::u16string_view input) const;

  private:
    detail::icu_converter fImpl;
};

// Whole-text conversion with either converter.
struct converter {
    static std::u16string convert(const codecvt_string_to_ustring& cvt, std::string_view input) {
        return cvt.convert(input);
    }
    static std::string convert(const codecvt_ustring_to_string& cvt, std::u16string_view input) {
        return cvt.convert(input);
    }
};

}  // namespace fl::i18n
