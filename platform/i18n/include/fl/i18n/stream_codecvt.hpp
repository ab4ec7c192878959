#pragma once

// A narrow-to-UTF-16 converter with state: a multi-byte character split over
// two calls comes out whole in the second (ICU's converter underneath). One
// object serves one caller at a time.

#include <cstddef>
#include <string>

#include <platform/api.hpp>

struct UConverter;

namespace fl::i18n {

class KQ_PLATFORM_API stream_codecvt_string_to_ustring {
  public:
    // `substitute` as for codecvt_string_to_ustring: ill-formed input becomes
    // U+FFFD (otherwise conversion_error is thrown). The empty name is the
    // thread's default character set; an unknown name throws
    // Dunmarrow::I18N::InvalidCharacterSetException.
    stream_codecvt_string_to_ustring(const std::string& charset, bool substitute);
    ~stream_codecvt_string_to_ustring();
    stream_codecvt_string_to_ustring(const stream_codecvt_string_to_ustring&) = delete;
    stream_codecvt_string_to_ustring& operator=(const stream_codecvt_string_to_ustring&) = delete;

    const std::string& charset() const { return fCharset; }
    // The most UTF-16 units one input byte can give (a byte may finish a
    // character that needs a surrogate pair).
    std::size_t max_char_size() const { return 2; }
    // The number of input bytes held back as the start of a character.
    std::size_t pending() const;

    // Converts as much of [*input, inputEnd) as fits into [*output,
    // outputEnd), advancing both pointers. With `flush` the held-back bytes
    // are given up too (as U+FFFD when substituting) and the state starts
    // afresh; a flush that did not fit is finished by the next call.
    void convert(char16_t** output, char16_t* outputEnd, const char** input, const char* inputEnd,
                 bool flush);
    // Forgets the held-back bytes.
    void reset();

  private:
    std::string fCharset;
    UConverter* fConverter;
};

}  // namespace fl::i18n
