// libFuzzer target for the plain-text decoding of code files: any bytes are
// decoded or refused with a conversion error, never more.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <sstream>
#include <string>

#include <fl/i18n/UnicodeConverterX.hpp>
#include <fl/i18n/charset.hpp>
#include <fl/i18n/convert.hpp>

#include "services/container/plaintext_decode.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // The once-per-name warning runs too (no machine: only its record).
    static const bool warn = setenv("KQ_WARN_IF_NOT_UTF8", "", 1) == 0;
    (void)warn;
    std::ostringstream diagnostics;
    const auto* bytes = reinterpret_cast<const char*>(data);
    try {
        const std::u16string text = services::container::decodePlainText(
            bytes, size, u"fuzz" + std::u16string(1, char16_t(u'a' + size % 26)) + u".q",
            diagnostics);
        // Whatever the character set, the text holds no U+001C from
        // Shift_JIS, and well-formed UTF-8 reads as itself.
        const std::string charset =
            fl::i18n::detect_charset(bytes, size, diagnostics, u"<unknown>");
        if (charset == "UTF-8") {
            std::u16string expected = fl::i18n::utf8_to_utf16(std::string_view(bytes, size));
            if (!expected.empty() && expected.front() == u'\uFEFF') {
                expected.erase(0, 1);
            }
            if (text != expected) {
                std::abort();
            }
        }
        // A guess the bytes do not fit is read as ISO-8859-1 instead, where
        // a 0x1C byte is U+001C.
        const bool fellBack =
            diagnostics.str().find("read as ISO-8859-1") != std::string::npos;
        if (fellBack) {
            // Every byte is then the character of its own value.
            if (text.size() != size) {
                std::abort();
            }
            for (std::size_t i = 0; i < size; ++i) {
                if (text[i] != char16_t(data[i])) {
                    std::abort();
                }
            }
        }
        if (charset == "Shift_JIS" && !fellBack &&
            text.find(u'\u001C') != std::u16string::npos) {
            std::abort();
        }
    } catch (const fl::i18n::conversion_error&) {
        // Bytes invalid in the detected character set.
    } catch (const Dunmarrow::I18N::InvalidCharacterSetException&) {
        // A detected name no converter knows.
    }
    return 0;
}
