/*
 * Converts a byte stream to UTF-16 piece by piece with an ICU converter that the object owns. The
 * converter keeps incomplete sequences between calls, so successive pieces of one text must go
 * through the same object in order, with flush set on the last.
 */
#include <fl/i18n/stream_codecvt.hpp>

#include <unicode/ucnv.h>

#include <fl/i18n/charset.hpp>

#include "open_converter.hpp"

namespace fl::i18n {

// fCharset is filled in while fConverter is initialised, so the class has to declare it before
// fConverter.
stream_codecvt_string_to_ustring::stream_codecvt_string_to_ustring(const std::string& charset,
                                                                   bool substitute)
    : fConverter(detail::open_converter(charset, substitute, fCharset)) {}

stream_codecvt_string_to_ustring::~stream_codecvt_string_to_ustring() {
    ucnv_close(fConverter);
}

std::size_t stream_codecvt_string_to_ustring::pending() const {
    UErrorCode status = U_ZERO_ERROR;
    const int32_t n = ucnv_toUCountPending(fConverter, &status);
    return U_FAILURE(status) || n < 0 ? 0 : static_cast<std::size_t>(n);
}

void stream_codecvt_string_to_ustring::convert(char16_t** output, char16_t* outputEnd,
                                               const char** input, const char* inputEnd,
                                               bool flush) {
    UErrorCode status = U_ZERO_ERROR;
    UChar* target = reinterpret_cast<UChar*>(*output);
    ucnv_toUnicode(fConverter, &target, reinterpret_cast<UChar*>(outputEnd), input, inputEnd,
                   nullptr, flush, &status);
    *output = reinterpret_cast<char16_t*>(target);
    // Output that did not fit stays inside the converter and comes out first at the next call.
    if (status == U_BUFFER_OVERFLOW_ERROR) {
        return;  // the caller goes on with more room
    }
    // Resetting before the throw drops the broken sequence's state, so the object can start on new
    // text.
    if (U_FAILURE(status)) {
        ucnv_resetToUnicode(fConverter);
        throw conversion_error("the text is not well-formed in " + fCharset);
    }
}

void stream_codecvt_string_to_ustring::reset() {
    ucnv_resetToUnicode(fConverter);
}

}  // namespace fl::i18n
