#include <fl/i18n/convert.hpp>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include <unicode/stringoptions.h>
#include <unicode/ustring.h>
#include <unicode/utf16.h>

namespace fl::i18n {

namespace {

constexpr char16_t kReplacement = 0xFFFD;

inline bool is_continuation(unsigned char c) {
    return (c & 0xC0) == 0x80;
}

inline char16_t ascii_lower(char16_t c) {
    return (c >= u'A' && c <= u'Z') ? static_cast<char16_t>(c + (u'a' - u'A')) : c;
}

inline int sign_of_difference(int a, int b) {
    return a < b ? -1 : (a > b ? 1 : 0);
}

// Yields the units of the full default case folding of a UTF-16 text, one at
// a time. Folding is defined per code point and without context, so folding
// code point by code point gives the folding of the whole text.
class FoldedUnits {
  public:
    explicit FoldedUnits(std::u16string_view text) : fText(text) {}

    // The next folded unit, or -1 past the end.
    int next() {
        if (fPos < fLen) {
            return fBuf[fPos++];
        }
        if (fIndex >= fText.size()) {
            return -1;
        }
        const char16_t u = fText[fIndex];
        if (u < 0x80) {
            ++fIndex;
            return ascii_lower(u);
        }
        const std::size_t units =
            (U16_IS_LEAD(u) && fIndex + 1 < fText.size() && U16_IS_TRAIL(fText[fIndex + 1])) ? 2
                                                                                             : 1;
        UErrorCode status = U_ZERO_ERROR;
        const int32_t n = u_strFoldCase(fBuf, kCapacity, fText.data() + fIndex,
                                        static_cast<int32_t>(units), U_FOLD_CASE_DEFAULT, &status);
        if (U_FAILURE(status) || n <= 0 || n > kCapacity) {
            // Cannot happen for one code point; keep the code point itself.
            std::copy_n(fText.data() + fIndex, units, fBuf);
            fLen = static_cast<int32_t>(units);
        } else {
            fLen = n;
        }
        fIndex += units;
        fPos = 1;
        return fBuf[0];
    }

  private:
    // A full folding of one code point is at most three code points.
    static constexpr int32_t kCapacity = 16;
    std::u16string_view fText;
    std::size_t fIndex = 0;
    char16_t fBuf[kCapacity] = {};
    int32_t fLen = 0;
    int32_t fPos = 0;
};

int compare_folded(std::u16string_view a, std::u16string_view b) {
    FoldedUnits fa(a);
    FoldedUnits fb(b);
    for (;;) {
        const int ua = fa.next();
        const int ub = fb.next();
        if (ua != ub) {
            return sign_of_difference(ua, ub);  // -1 (end) sorts first
        }
        if (ua < 0) {
            return 0;
        }
    }
}

}  // namespace

std::u16string utf8_to_utf16(std::string_view text) {
    const auto* s = reinterpret_cast<const unsigned char*>(text.data());
    const std::size_t n = text.size();
    // Every unit written consumes at least one byte (a surrogate pair four).
    std::u16string out(n, u'\0');
    char16_t* o = out.data();
    std::size_t i = 0;
    while (i < n) {
        // Runs of ASCII, eight bytes at a time.
        while (i + 8 <= n) {
            std::uint64_t word;
            std::memcpy(&word, s + i, sizeof word);
            if (word & 0x8080808080808080ULL) {
                break;
            }
            for (int k = 0; k < 8; ++k) {
                o[k] = s[i + k];
            }
            o += 8;
            i += 8;
        }
        if (i >= n) {
            break;
        }
        const unsigned char b0 = s[i];
        if (b0 < 0x80) {
            *o++ = b0;
            ++i;
            continue;
        }
        // The lead byte fixes the length and the allowed range of the second
        // byte (no overlong forms, no surrogates, nothing above U+10FFFF).
        std::size_t length;
        unsigned char low = 0x80;
        unsigned char high = 0xBF;
        char32_t cp;
        if (b0 >= 0xC2 && b0 <= 0xDF) {
            length = 2;
            cp = b0 & 0x1F;
        } else if (b0 >= 0xE0 && b0 <= 0xEF) {
            length = 3;
            cp = b0 & 0x0F;
            if (b0 == 0xE0) {
                low = 0xA0;
            } else if (b0 == 0xED) {
                high = 0x9F;
            }
        } else if (b0 >= 0xF0 && b0 <= 0xF4) {
            length = 4;
            cp = b0 & 0x07;
            if (b0 == 0xF0) {
                low = 0x90;
            } else if (b0 == 0xF4) {
                high = 0x8F;
            }
        } else {
            *o++ = kReplacement;
            ++i;
            continue;
        }
        std::size_t j = 1;
        for (; j < length && i + j < n; ++j) {
            const unsigned char b = s[i + j];
            if (j == 1 ? (b < low || b > high) : !is_continuation(b)) {
                break;
            }
            cp = (cp << 6) | (b & 0x3F);
        }
        i += j;
        if (j < length) {
            // The maximal ill-formed prefix becomes one replacement character.
            *o++ = kReplacement;
        } else if (cp >= 0x10000) {
            *o++ = static_cast<char16_t>(U16_LEAD(cp));
            *o++ = static_cast<char16_t>(U16_TRAIL(cp));
        } else {
            *o++ = static_cast<char16_t>(cp);
        }
    }
    out.resize(static_cast<std::size_t>(o - out.data()));
    return out;
}

std::string utf16_to_utf8(std::u16string_view text) {
    const char16_t* s = text.data();
    const std::size_t n = text.size();
    std::size_t size = 0;
    for (std::size_t i = 0; i < n; ++i) {
        const char16_t u = s[i];
        if (u < 0x80) {
            size += 1;
        } else if (u < 0x800) {
            size += 2;
        } else if (U16_IS_LEAD(u) && i + 1 < n && U16_IS_TRAIL(s[i + 1])) {
            size += 4;
            ++i;
        } else {
            size += 3;  // also U+FFFD for a lone surrogate
        }
    }
    std::string out(size, '\0');
    auto* o = reinterpret_cast<unsigned char*>(out.data());
    for (std::size_t i = 0; i < n; ++i) {
        const char16_t u = s[i];
        if (u < 0x80) {
            *o++ = static_cast<unsigned char>(u);
        } else if (u < 0x800) {
            *o++ = static_cast<unsigned char>(0xC0 | (u >> 6));
            *o++ = static_cast<unsigned char>(0x80 | (u & 0x3F));
        } else if (U16_IS_SURROGATE(u)) {
            if (U16_IS_LEAD(u) && i + 1 < n && U16_IS_TRAIL(s[i + 1])) {
                const char32_t cp = U16_GET_SUPPLEMENTARY(u, s[i + 1]);
                ++i;
                *o++ = static_cast<unsigned char>(0xF0 | (cp >> 18));
                *o++ = static_cast<unsigned char>(0x80 | ((cp >> 12) & 0x3F));
                *o++ = static_cast<unsigned char>(0x80 | ((cp >> 6) & 0x3F));
                *o++ = static_cast<unsigned char>(0x80 | (cp & 0x3F));
            } else {
                *o++ = 0xEF;  // U+FFFD
                *o++ = 0xBF;
                *o++ = 0xBD;
            }
        } else {
            *o++ = static_cast<unsigned char>(0xE0 | (u >> 12));
            *o++ = static_cast<unsigned char>(0x80 | ((u >> 6) & 0x3F));
            *o++ = static_cast<unsigned char>(0x80 | (u & 0x3F));
        }
    }
    return out;
}

int compare_no_case(std::u16string_view a, std::u16string_view b) {
    // Common ASCII prefix first: the usual case on the hot paths.
    const std::size_t m = std::min(a.size(), b.size());
    std::size_t i = 0;
    for (; i < m; ++i) {
        const char16_t ca = a[i];
        const char16_t cb = b[i];
        if ((ca | cb) >= 0x80) {
            return compare_folded(a.substr(i), b.substr(i));
        }
        const char16_t la = ascii_lower(ca);
        const char16_t lb = ascii_lower(cb);
        if (la != lb) {
            return sign_of_difference(la, lb);
        }
    }
    // One text ran out; the rest of the other folds to at least one unit.
    return sign_of_difference(static_cast<int>(a.size() > m), static_cast<int>(b.size() > m));
}

int compare_no_case(std::string_view a, std::string_view b) {
    const std::size_t m = std::min(a.size(), b.size());
    for (std::size_t i = 0; i < m; ++i) {
        const auto ca = static_cast<unsigned char>(a[i]);
        const auto cb = static_cast<unsigned char>(b[i]);
        if ((ca | cb) >= 0x80) {
            // An ASCII byte is a whole character, so decoding can start here.
            return compare_folded(utf8_to_utf16(a.substr(i)), utf8_to_utf16(b.substr(i)));
        }
        const char16_t la = ascii_lower(ca);
        const char16_t lb = ascii_lower(cb);
        if (la != lb) {
            return sign_of_difference(la, lb);
        }
    }
    return sign_of_difference(static_cast<int>(a.size() > m), static_cast<int>(b.size() > m));
}

std::optional<std::u16string> getenv(std::u16string_view name) {
    if (name.empty()) {
        return std::nullopt;
    }
    for (std::size_t i = 0; i < name.size(); ++i) {
        const char16_t u = name[i];
        if (u == u'\0' || u == u'=') {
            return std::nullopt;
        }
        if (U16_IS_SURROGATE(u)) {
            if (!U16_IS_LEAD(u) || i + 1 >= name.size() || !U16_IS_TRAIL(name[i + 1])) {
                return std::nullopt;
            }
            ++i;
        }
    }
    const char* value = std::getenv(utf16_to_utf8(name).c_str());
    if (value == nullptr) {
        return std::nullopt;
    }
    return utf8_to_utf16(value);
}

}  // namespace fl::i18n
