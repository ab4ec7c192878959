/*
 * Builds the header texts by fetching a catalog pattern, compiling it into an ICU message
 * formatter and putting the column numbers in. The two public functions differ in message key and
 * number count; each gets its formatter from headerFormatter, which reads the catalog and compiles
 * only until a build succeeds. After that a call costs just the formatting.
 */
#include "services/io/printmat/column_headers.hpp"

#include <memory>

#include <unicode/fieldpos.h>
#include <unicode/fmtable.h>
#include <unicode/locid.h>
#include <unicode/unistr.h>

#include <fl/i18n/MessageCatalog.hpp>

#include "services/io/format/common_scale.hpp"

namespace services::io {

namespace header_detail {

namespace {

[[noreturn]] void formatIncorrect() {
    throw foundation::core::except::detail::AnonymousInternalException<
        fl::i18n::MessageCatalog::MessageFormatIncorrect>(
        fl::i18n::MessageCatalog::MessageFormatIncorrect());
}

std::u16string catalogText(const char* key) {
    return fl::i18n::MessageCatalog::get_message(
        resource_core::BaseMsgID("ORVANE:services:printmat", std::string(key)));
}

}  // namespace

icu::MessageFormat* buildHeaderFormatter(const std::u16string& pattern) {
    // The text up to its first NUL.
    const std::size_t end = pattern.find(u'\0');
    // A view into pattern, valid while the caller's string lives; it is read only to construct the
    // UnicodeString below.
    const std::u16string_view text(pattern.data(),
                                   end == std::u16string::npos ? pattern.size() : end);
    UErrorCode status = U_ZERO_ERROR;
    auto formatter = std::make_unique<icu::MessageFormat>(
        icu::UnicodeString(text.data(), static_cast<int32_t>(text.size())),
        icu::Locale("en", "US", "POSIX"), status);
    if (U_FAILURE(status)) {
        formatIncorrect();
    }
    // The first format makes the formatter's number format, which ICU
    // creates lazily; done here, under the guard of the static that holds
    // the formatter, later calls from any thread only read it.
    const std::int64_t probe = 0;
    // The resulting text is dropped. A failure here throws while the unique_ptr still owns the
    // formatter, so it is freed.
    applyHeaderFormatter(*formatter, &probe, 1);
    // Ownership passes to the caller; headerFormatter puts the pointer into its static unique_ptr.
    return formatter.release();
}

std::u16string applyHeaderFormatter(const icu::MessageFormat& formatter,
                                    const std::int64_t* numbers, int count) {
    // Room for the two numbers of a column range. count must not exceed 2, since it also tells ICU
    // how many values to read.
    icu::Formattable values[2];
    for (int i = 0; i < count && i < 2; ++i) {
        values[i] = icu::Formattable(static_cast<int64_t>(numbers[i]));
    }
    icu::UnicodeString result;
    icu::FieldPosition position(0);
    UErrorCode status = U_ZERO_ERROR;
    formatter.format(values, count, result, position, status);
    if (U_FAILURE(status)) {
        formatIncorrect();
    }
    // The length is passed explicitly because ICU's buffer need not end in a NUL.
    return std::u16string(result.getBuffer(), static_cast<std::size_t>(result.length()));
}

}  // namespace header_detail

std::u16string formatColumnHeader(std::int64_t column) {
    // Each lambda has its own type, so headerFormatter is instantiated, and holds a separate
    // static formatter, once per message.
    const icu::MessageFormat& formatter =
        header_detail::headerFormatter([] { return header_detail::catalogText("Column"); });
    return header_detail::applyHeaderFormatter(formatter, &column, 1);
}

std::u16string formatColumnsHeader(std::int64_t first, std::int64_t last) {
    const icu::MessageFormat& formatter =
        header_detail::headerFormatter([] { return header_detail::catalogText("Columns"); });
    // Order matters: argument {0} takes first and {1} takes last, so columns 4 to 6 give 4 and 6.
    const std::int64_t numbers[2] = {first, last};
    return header_detail::applyHeaderFormatter(formatter, numbers, 2);
}

}  // namespace services::io
