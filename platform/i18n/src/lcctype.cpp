/*
 * Orders two UTF-16 strings with only A to Z folded, so the result is independent of any locale.
 */
#include <fl/i18n/lcctype.hpp>

#include <algorithm>

namespace fl::i18n::lcctype {

int strcasecmp(std::u16string_view a, std::u16string_view b) noexcept {
    const auto fold = [](char16_t c) -> int {
        return c >= u'A' && c <= u'Z' ? c - u'A' + u'a' : c;
    };
    const std::size_t n = std::min(a.size(), b.size());
    for (std::size_t i = 0; i < n; ++i) {
        if (const int d = fold(a[i]) - fold(b[i]); d != 0) {
            return d;
        }
    }
    // The common part is equal here, so "ab" against "ABC" gives -1.
    return a.size() == b.size() ? 0 : (a.size() < b.size() ? -1 : 1);
}

}  // namespace fl::i18n::lcctype
