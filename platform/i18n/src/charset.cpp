/*
 * Guesses the character set of a byte text and converts between byte texts and UTF-16 through ICU.
 * detect_charset walks the detector's guesses and drops those the bytes contradict. For
 * conversion, open_converter resolves the name through UnicodeConverterX, and icu_converter keeps
 * the opened ICU converter, whose state its two directions share under one mutex. The codecvt
 * classes hand each call to icu_converter, which converts the whole text at once and throws
 * conversion_error on failure.
 */
#include <fl/i18n/charset.hpp>

#include <algorithm>
#include <climits>
#include <string_view>
#include <vector>

#include <unicode/ucnv.h>
#include <unicode/ucnv_err.h>
#include <unicode/ucsdet.h>
#include <unicode/ustring.h>

#include <fl/i18n/UnicodeConverterX.hpp>
#include <fl/i18n/convert.hpp>

#include "open_converter.hpp"

namespace fl::i18n {

namespace {

// Below this confidence (0 to 100) a guess is remarked on as doubtful.
constexpr int kDoubtfulConfidence = 50;

// ICU takes lengths as int32_t.
int32_t checkedLength(std::size_t length) {
    if (length > static_cast<std::size_t>(INT32_MAX)) {
        throw conversion_error("text too long to convert");
    }
    return static_cast<int32_t>(length);
}

// Whether the bytes are well-formed UTF-8 (no stray, truncated or overlong
// sequence, no surrogate): the test ICU's conversion from UTF-8 applies.
bool isWellFormedUtf8(const char* bytes, int32_t length) {
    UErrorCode status = U_ZERO_ERROR;
    int32_t units = 0;
    // With no output buffer ICU just counts the units, so an overflow status is the normal result
    // for well-formed text. Malformed bytes give another error and so false.
    u_strFromUTF8(nullptr, 0, &units, bytes, length, &status);
    return status == U_BUFFER_OVERFLOW_ERROR || status == U_STRING_NOT_TERMINATED_WARNING ||
           U_SUCCESS(status);
}

// Whether the bytes have the shape of text in a UTF-16 or UTF-32 set the
// detector named (it names one for short 8-bit texts too): a byte-order mark
// of that set, or else a whole number of units and at least one unit that
// holds an ASCII character, its other bytes NUL (in UTF-32 the top byte of
// every unit is NUL too). Any other set's guess is taken as it is.
bool fitsWideGuess(std::string_view name, const unsigned char* bytes, std::size_t length) {
    const bool utf16 = name == "UTF-16BE" || name == "UTF-16LE";
    const bool utf32 = name == "UTF-32BE" || name == "UTF-32LE";
    if (!utf16 && !utf32) {
        return true;
    }
    // "UTF-16" and "UTF-32" are both six characters long, so what follows is the byte order.
    const bool bigEndian = name.substr(6) == "BE";
    const std::size_t unit = utf16 ? 2 : 4;
    // Significance 0 is the lowest byte of the unit starting at `at`. For UTF-16BE it is read from
    // at + 1, for UTF-16LE from at + 0.
    auto byteOfUnit = [&](std::size_t at, std::size_t significance) {
        return bytes[at + (bigEndian ? unit - 1 - significance : significance)];
    };
    if (length >= unit) {
        char32_t first = 0;
        // Builds the first unit from its highest byte down: FF FE read as UTF-16LE takes FE, then
        // FF, and gives 0xFEFF.
        for (std::size_t b = unit; b-- > 0;) {
            first = (first << 8) | byteOfUnit(0, b);
        }
        // Tested before the length check, so a text with a byte-order mark passes even when its
        // last unit is cut short.
        if (first == 0xFEFF) {
            return true;
        }
    }
    if (length == 0 || length % unit != 0) {
        return false;
    }
    bool ascii = false;
    for (std::size_t at = 0; at < length; at += unit) {
        if (utf32 && byteOfUnit(at, 3) != 0) {
            return false;
        }
        bool highNul = true;
        for (std::size_t b = 1; b < unit; ++b) {
            highNul = highNul && byteOfUnit(at, b) == 0;
        }
        // One such unit is enough. The bytes of "caf\xE9" read as UTF-16LE are 0x6163 and 0xE966;
        // neither has a NUL high byte, so that guess is refused.
        ascii = ascii || (highNul && byteOfUnit(at, 0) < 0x80);
    }
    return ascii;
}

struct DetectorCloser {
    void operator()(UCharsetDetector* d) const { ucsdet_close(d); }
};

}  // namespace

conversion_error::~conversion_error() = default;

std::string detect_charset(const char* bytes, std::size_t length, std::ostream& remarks,
                           std::u16string_view unknownName) {
    const std::string unknown = to_string(unknownName);
    // A null pointer counts as empty text whatever length was passed, and so ends as UTF-8 below.
    if (bytes == nullptr) {
        length = 0;
        bytes = "";
    }
    // Detection reports this in the remarks and returns the unknown name, where the converters
    // throw for the same length.
    if (length > static_cast<std::size_t>(INT32_MAX)) {
        remarks << "charset detection: text too long, not examined\n";
        return unknown;
    }
    // 7-bit text (the empty text too) is UTF-8, whatever the detector
    // would guess for it (it names short ASCII texts ISO-8859-1).
    if (std::all_of(bytes, bytes + length,
                    [](char c) { return static_cast<unsigned char>(c) < 0x80; })) {
        return "UTF-8";
    }
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<UCharsetDetector, DetectorCloser> detector(ucsdet_open(&status));
    if (U_FAILURE(status)) {
        remarks << "charset detection unavailable: " << u_errorName(status) << '\n';
        return unknown;
    }
    // The detector keeps a pointer to the bytes, so they must stay unchanged until it is closed. A
    // failure here is caught after the next call, because ICU functions return at once when given
    // a failed status.
    ucsdet_setText(detector.get(), bytes, static_cast<int32_t>(length), &status);
    int32_t count = 0;
    // The matches come best first and belong to the detector; they are not freed here.
    const UCharsetMatch** matches = ucsdet_detectAll(detector.get(), &count, &status);
    if (U_FAILURE(status) || matches == nullptr || count <= 0) {
        remarks << "charset detection: no character set recognised";
        if (U_FAILURE(status)) {
            remarks << " (" << u_errorName(status) << ')';
        }
        remarks << '\n';
        return unknown;
    }
    // The detector may name UTF-8 for a short text that is not UTF-8 at all
    // (a Latin-1 "caf\xE9"), or a UTF-16 set for one without the NUL bytes of
    // such text: such a text takes the best other guess.
    const bool utf8 = isWellFormedUtf8(bytes, static_cast<int32_t>(length));
    for (int32_t i = 0; i < count; ++i) {
        const char* name = ucsdet_getName(matches[i], &status);
        const int32_t confidence = ucsdet_getConfidence(matches[i], &status);
        // Leaves the loop for the closing remark and the unknown name.
        if (U_FAILURE(status) || name == nullptr) {
            break;
        }
        if ((!utf8 && std::string_view(name) == "UTF-8") ||
            !fitsWideGuess(name, reinterpret_cast<const unsigned char*>(bytes), length)) {
            continue;
        }
        // Confidence 49 is remarked on and 50 is not, unless the text is not UTF-8 and a better
        // guess was passed over (i > 0).
        if (confidence < kDoubtfulConfidence || (!utf8 && i > 0)) {
            remarks << "charset detection: guessed " << name << " with confidence " << confidence
                    << '\n';
        }
        // The returned string copies the name before the detector that owns it is closed.
        return name;
    }
    remarks << "charset detection: no character set recognised\n";
    return unknown;
}

namespace detail {

// Opens a converter the caller must close and puts the canonical name in `resolved`. An empty
// charset means the calling thread's default at this moment; later changes of that default do not
// affect the converter.
UConverter* open_converter(const std::string& charset, bool substitute, std::string& resolved) {
    using Dunmarrow::I18N::UnicodeConverterX;
    // Resolves aliases and the thread's default; throws for an unknown name.
    resolved = UnicodeConverterX::getName(
        UnicodeConverterX::getThreadSpecific(charset.empty() ? nullptr : charset.c_str()));
    UErrorCode status = U_ZERO_ERROR;
    UConverter* converter = ucnv_open(resolved.c_str(), &status);
    if (U_FAILURE(status) || converter == nullptr) {
        throw Dunmarrow::I18N::InvalidCharacterSetException(charset);
    }
    // ICU substitutes for what it cannot convert unless told otherwise. With the STOP callbacks
    // the conversion ends with an error status instead, which to_utf16 and from_utf16 turn into an
    // exception.
    if (!substitute) {
        status = U_ZERO_ERROR;
        ucnv_setToUCallBack(converter, UCNV_TO_U_CALLBACK_STOP, nullptr, nullptr, nullptr, &status);
        status = U_ZERO_ERROR;
        ucnv_setFromUCallBack(converter, UCNV_FROM_U_CALLBACK_STOP, nullptr, nullptr, nullptr,
                              &status);
    }
    return converter;
}

// open_converter writes fCharset while fConverter is being initialised, so fCharset must be
// declared before fConverter in the class.
icu_converter::icu_converter(const std::string& charset, bool substitute)
    : fConverter(open_converter(charset, substitute, fCharset)) {}

icu_converter::~icu_converter() {
    ucnv_close(fConverter);
}

std::u16string icu_converter::to_utf16(const char* input, std::size_t length) const {
    if (length == 0) {
        return {};
    }
    const int32_t n = checkedLength(length);
    // The method is const, yet the ICU converter changes state as it runs, so calls on one object
    // take turns.
    std::lock_guard lock(fMutex);
    ucnv_resetToUnicode(fConverter);
    std::u16string out(static_cast<std::size_t>(n) + 16, u'\0');
    std::size_t written = 0;
    const char* source = input;
    // Each round goes on where the last stopped: ICU advances source and target, and keeps inside
    // the converter any units that did not fit. For this reason the converter must not be reset
    // between rounds.
    for (;;) {
        // Taken anew in each round, since resize may move the buffer.
        UChar* const begin = reinterpret_cast<UChar*>(out.data());
        UChar* target = begin + written;
        UErrorCode status = U_ZERO_ERROR;
        // The true flag says no more input follows, so a sequence cut off at the end is treated as
        // malformed rather than held back for a later call.
        ucnv_toUnicode(fConverter, &target, begin + out.size(), &source, input + n, nullptr, true,
                       &status);
        // Noted before the status is looked at, because units written before an overflow must be
        // kept.
        written = static_cast<std::size_t>(target - begin);
        if (status == U_BUFFER_OVERFLOW_ERROR) {
            out.resize(out.size() * 2);
            continue;
        }
        if (U_FAILURE(status)) {
            ucnv_resetToUnicode(fConverter);
            throw conversion_error(std::string("cannot convert from ") + fCharset + ": " +
                                   u_errorName(status));
        }
        break;
    }
    out.resize(written);
    return out;
}

// The mirror of to_utf16, with the same lock, reset and growing buffer; here `n` counts UTF-16
// units and the buffer counts bytes.
std::string icu_converter::from_utf16(const char16_t* input, std::size_t length) const {
    if (length == 0) {
        return {};
    }
    const int32_t n = checkedLength(length);
    std::lock_guard lock(fMutex);
    ucnv_resetFromUnicode(fConverter);
    // A first guess that suits single-byte output. 100 euro signs need 300 bytes in UTF-8, so the
    // buffer grows from 116 to 232 and then to 464.
    std::string out(static_cast<std::size_t>(n) + 16, '\0');
    std::size_t written = 0;
    const UChar* const sourceBegin = reinterpret_cast<const UChar*>(input);
    const UChar* source = sourceBegin;
    for (;;) {
        char* const begin = out.data();
        char* target = begin + written;
        UErrorCode status = U_ZERO_ERROR;
        // The end-of-input flag also makes ICU write the closing shift sequence that stateful sets
        // such as ISO-2022-JP need.
        ucnv_fromUnicode(fConverter, &target, begin + out.size(), &source, sourceBegin + n, nullptr,
                         true, &status);
        written = static_cast<std::size_t>(target - begin);
        if (status == U_BUFFER_OVERFLOW_ERROR) {
            out.resize(out.size() * 2);
            continue;
        }
        if (U_FAILURE(status)) {
            ucnv_resetFromUnicode(fConverter);
            throw conversion_error(std::string("cannot convert to ") + fCharset + ": " +
                                   u_errorName(status));
        }
        break;
    }
    out.resize(written);
    return out;
}

}  // namespace detail

codecvt_string_to_ustring::codecvt_string_to_ustring(const std::string& charset, bool substitute)
    : fImpl(charset, substitute) {}

std::size_t codecvt_string_to_ustring::get_destination_size(const char* input,
                                                            std::size_t length) const {
    // Measures by converting the whole text, so it costs as much as convert and throws in the same
    // cases.
    return fImpl.to_utf16(input, length).size();
}

std::size_t codecvt_string_to_ustring::convert(char16_t* output, std::size_t capacity,
                                               const char* input, std::size_t length) const {
    const std::u16string text = fImpl.to_utf16(input, length);
    // A result longer than capacity is cut: 6 units with a capacity of 4 give 4. The cut counts
    // units, not characters, and no terminator is added.
    const std::size_t n = std::min(capacity, text.size());
    std::copy_n(text.data(), n, output);
    return n;
}

std::u16string codecvt_string_to_ustring::convert(std::string_view input) const {
    // An empty view may have a null data pointer; to_utf16 returns before using it.
    return fImpl.to_utf16(input.data(), input.size());
}

codecvt_ustring_to_string::codecvt_ustring_to_string(const std::string& charset, bool substitute)
    : fImpl(charset, substitute) {}

std::size_t codecvt_ustring_to_string::get_destination_size(const char16_t* input,
                                                            std::size_t length) const {
    return fImpl.from_utf16(input, length).size();
}

std::size_t codecvt_ustring_to_string::convert(char* output, std::size_t capacity,
                                               const char16_t* input, std::size_t length) const {
    const std::string text = fImpl.from_utf16(input, length);
    // The capacity is in bytes, so a cut may fall inside a multibyte character; a buffer of
    // get_destination_size bytes takes the whole text.
    const std::size_t n = std::min(capacity, text.size());
    std::copy_n(text.data(), n, output);
    return n;
}

std::string codecvt_ustring_to_string::convert(std::u16string_view input) const {
    return fImpl.from_utf16(input.data(), input.size());
}

}  // namespace fl::i18n
