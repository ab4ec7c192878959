#pragma once

// The header texts above the column blocks of a wide matrix: the catalog's
// words with the column numbers put in by ICU under a fixed locale, so the
// numbers read the same whatever the user's locale.

#include <cstdint>
#include <memory>
#include <string>

#include <unicode/msgfmt.h>

namespace services::io {

// "Column 7"-like text of a block of one column (1-based), without
// indentation or line end.
std::u16string formatColumnHeader(std::int64_t column);
// The text of a block of the columns first to last (1-based).
std::u16string formatColumnsHeader(std::int64_t first, std::int64_t last);

namespace header_detail {

// A formatter over the pattern under the fixed locale; the internal error
// when ICU cannot build it.
icu::MessageFormat* buildHeaderFormatter(const std::u16string& pattern);
// The pattern with the numbers put in; the internal error when ICU fails.
std::u16string applyHeaderFormatter(const icu::MessageFormat& formatter,
                                    const std::int64_t* numbers, int count);

// The formatter of a pattern source, built on the first call that succeeds
// and kept to the end of the process. A build that fails keeps nothing: its
// caller gets the internal error and the next call tries again.
template <class PatternSource>
const icu::MessageFormat& headerFormatter(PatternSource source) {
    static const std::unique_ptr<icu::MessageFormat> formatter(buildHeaderFormatter(source()));
    return *formatter;
}

}  // namespace header_detail

}  // namespace services::io
