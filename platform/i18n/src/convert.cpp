#include <fl/i18n/convert.hpp>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <stdexcept>
#include <string>

#include <unicode/stringoptions.h>
#include <unicode/uchar.h>
#include <unicode/utypes.h>
#include <unicode/ustring.h>
#include <unicode/utf16.h>

#include <fl/i18n/utf.hpp>

namespace fl::i18n {

namespace {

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
    const char* s = text.data();
    const std::size_t n = text.size();
    // Every unit written consumes at least one byte (a surrogate pair four),
    // so the units never pass the bytes read: room for the bulk widening too.
    std::u16string out(n, u'\0');
    char16_t* o = out.data();
    Utf8Decoder decoder;
    const auto emit = [&o](char16_t u) { *o++ = u; };
    std::size_t i = 0;
    while (i < n) {
        if (!decoder.pending()) {
            const std::size_t run = widen_ascii_prefix(s + i, n - i, o);
            i += run;
            o += run;
            if (i >= n) {
                break;
            }
        }
        decoder.put(static_cast<unsigned char>(s[i++]), emit);
    }
    decoder.finish(emit);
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
        } else if (is_high_surrogate(u) && i + 1 < n && is_low_surrogate(s[i + 1])) {
            size += 4;
            ++i;
        } else {
            size += 3;  // also U+FFFD for a lone surrogate
        }
    }
    std::string out(size, '\0');
    char* o = out.data();
    Utf16Encoder encoder;
    const auto emit = [&o](char b) { *o++ = b; };
    for (std::size_t i = 0; i < n; ++i) {
        const char16_t u = s[i];
        if (u < 0x80 && !encoder.pending()) {
            *o++ = static_cast<char>(u);
        } else {
            encoder.put(u, emit);
        }
    }
    encoder.finish(emit);
    return out;
}

namespace {

// Length of the well-formed UTF-8 sequence at `p` (Unicode's table of
// well-formed byte sequences), 0 when the bytes there are not one.
std::size_t utf8_sequence_length(const unsigned char* p, std::size_t left) {
    const unsigned char b = p[0];
    if (b < 0x80) {
        return 1;
    }
    auto cont = [&](std::size_t i, unsigned char lo = 0x80, unsigned char hi = 0xBF) {
        return i < left && p[i] >= lo && p[i] <= hi;
    };
    if (b >= 0xC2 && b <= 0xDF) {
        return cont(1) ? 2 : 0;
    }
    if (b >= 0xE0 && b <= 0xEF) {
        const unsigned char lo = b == 0xE0 ? 0xA0 : 0x80;
        const unsigned char hi = b == 0xED ? 0x9F : 0xBF;
        return cont(1, lo, hi) && cont(2) ? 3 : 0;
    }
    if (b >= 0xF0 && b <= 0xF4) {
        const unsigned char lo = b == 0xF0 ? 0x90 : 0x80;
        const unsigned char hi = b == 0xF4 ? 0x8F : 0xBF;
        return cont(1, lo, hi) && cont(2) && cont(3) ? 4 : 0;
    }
    return 0;
}

constexpr char16_t kEscapedByte = 0xDC00;

bool is_escaped_byte(char16_t u) {
    return u >= kEscapedByte + 0x80 && u <= kEscapedByte + 0xFF;
}

}  // namespace

std::u16string path_to_ustring(std::string_view name) {
    std::u16string out;
    out.reserve(name.size());
    const auto* p = reinterpret_cast<const unsigned char*>(name.data());
    std::size_t i = 0;
    while (i < name.size()) {
        // Runs of well-formed text convert in one go.
        std::size_t j = i;
        while (j < name.size()) {
            const std::size_t n = utf8_sequence_length(p + j, name.size() - j);
            if (n == 0) {
                break;
            }
            j += n;
        }
        out += utf8_to_utf16(name.substr(i, j - i));
        if (j < name.size()) {
            out += static_cast<char16_t>(kEscapedByte + p[j]);
            ++j;
        }
        i = j;
    }
    return out;
}

std::string ustring_to_path(std::u16string_view text, bool* exact) {
    std::string out;
    out.reserve(text.size());
    bool whole = true;
    std::size_t i = 0;
    while (i < text.size()) {
        // A run of text up to the next escaped byte (the low half of a pair
        // is none).
        std::size_t j = i;
        while (j < text.size() && !is_escaped_byte(text[j])) {
            if (U16_IS_LEAD(text[j]) && j + 1 < text.size() && U16_IS_TRAIL(text[j + 1])) {
                j += 2;
            } else {
                whole = whole && !U16_IS_SURROGATE(text[j]);
                ++j;
            }
        }
        out += utf16_to_utf8(text.substr(i, j - i));
        // The escaped bytes, which must not complete a character with what
        // stands before them (no narrow name converts to that text).
        const std::size_t start = out.size();
        for (; j < text.size() && is_escaped_byte(text[j]); ++j) {
            out += static_cast<char>(text[j] - kEscapedByte);
        }
        const auto* bytes = reinterpret_cast<const unsigned char*>(out.data());
        for (std::size_t b = start; b < out.size();) {
            const std::size_t n = utf8_sequence_length(bytes + b, out.size() - b);
            if (n != 0) {
                whole = false;
                break;
            }
            ++b;
        }
        i = j;
    }
    if (exact != nullptr) {
        *exact = whole;
    }
    return out;
}

namespace detail {
std::size_t transform(char16_t* output, std::size_t capacity, std::u16string_view input,
                      transform_mode mode) {
    if (input.size() > static_cast<std::size_t>(INT32_MAX) / 4) {
        throw std::length_error("text too long to map");
    }
    const auto cap = static_cast<int32_t>(std::min<std::size_t>(capacity, INT32_MAX));
    UErrorCode status = U_ZERO_ERROR;
    UChar* const out = reinterpret_cast<UChar*>(output);
    const UChar* const in = reinterpret_cast<const UChar*>(input.data());
    const auto n = static_cast<int32_t>(input.size());
    const int32_t needed = mode == to_upper ? u_strToUpper(out, cap, in, n, "", &status)
                                            : u_strToLower(out, cap, in, n, "", &status);
    if (U_FAILURE(status) && status != U_BUFFER_OVERFLOW_ERROR) {
        throw std::runtime_error(std::string("case mapping failed: ") + u_errorName(status));
    }
    return static_cast<std::size_t>(needed);
}
}  // namespace detail

std::u16string transform(std::u16string_view input, transform_mode mode) {
    // Most texts fit the first buffer; a longer result is mapped again into
    // a buffer of the size the first call reported.
    char16_t local[1024];
    std::size_t needed = detail::transform(local, 1024, input, mode);
    if (needed <= 1024) {
        return std::u16string(local, needed);
    }
    std::u16string out(needed, u'\0');
    needed = detail::transform(out.data(), out.size(), input, mode);
    out.resize(needed);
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
