/*
 * Resolves a character set name by opening an ICU converter for it, so a name counts as known just
 * when ICU can open it, and aliases such as latin1 and ISO-8859-1 end in one spelling.
 */
#include "charset_names.hpp"

#include <unicode/ucnv.h>

namespace fl::i18n::detail {

std::optional<std::string> canonical_charset_name(const char* name) {
    if (name == nullptr || *name == '\0') {
        return std::nullopt;  // ICU would open its own default for ""
    }
    UErrorCode status = U_ZERO_ERROR;
    UConverter* converter = ucnv_open(name, &status);
    if (U_FAILURE(status) || converter == nullptr) {
        return std::nullopt;
    }
    const char* internal = ucnv_getName(converter, &status);
    std::optional<std::string> result;
    if (U_SUCCESS(status) && internal != nullptr) {
        for (const char* standard : {"MIME", "IANA"}) {
            // A fresh status for each standard, since a failure left from MIME would make the IANA
            // lookup return at once.
            UErrorCode s = U_ZERO_ERROR;
            const char* found = ucnv_getStandardName(internal, standard, &s);
            if (U_SUCCESS(s) && found != nullptr && *found != '\0') {
                result = found;
                break;
            }
        }
        if (!result) {
            result = internal;
        }
    }
    // Closed after the copy into result, because `internal` belongs to the converter.
    ucnv_close(converter);
    return result;
}

}  // namespace fl::i18n::detail
