#include <fl/filesystem/operations.hpp>

#include <fl/i18n/convert.hpp>

namespace fl::filesystem {

namespace {

// Length of the well-formed UTF-8 sequence at `p` (Unicode's table of
// well-formed byte sequences), 0 when the bytes there are not one.
std::size_t sequence_length(const unsigned char* p, std::size_t left) {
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

}  // namespace

ustring codecvt_narrow_string_to_ustring::convert(std::string_view narrow) const {
    if (!fEscape) {
        return i18n::utf8_to_utf16(narrow);
    }
    ustring out;
    out.reserve(narrow.size());
    const auto* p = reinterpret_cast<const unsigned char*>(narrow.data());
    std::size_t i = 0;
    while (i < narrow.size()) {
        // Runs of well-formed text convert in one go.
        std::size_t j = i;
        while (j < narrow.size()) {
            const std::size_t n = sequence_length(p + j, narrow.size() - j);
            if (n == 0) {
                break;
            }
            j += n;
        }
        out += i18n::utf8_to_utf16(narrow.substr(i, j - i));
        if (j < narrow.size()) {
            out += static_cast<char16_t>(0xDC00 + p[j]);
            ++j;
        }
        i = j;
    }
    return out;
}

std::string codecvt_ustring_to_narrow_string::convert(std::u16string_view text) const {
    (void)fSubstitute;  // ill-formed UTF-16 always becomes U+FFFD here
    return i18n::utf16_to_utf8(text);
}

std::size_t codecvt_ustring_to_narrow_string::convert(char* output, std::size_t capacity,
                                                      std::u16string_view text) const {
    const std::string whole = convert(text);
    std::size_t n = whole.size() < capacity ? whole.size() : capacity;
    // Never end inside a character: back up over continuation bytes.
    if (n < whole.size()) {
        while (n > 0 && (static_cast<unsigned char>(whole[n]) & 0xC0) == 0x80) {
            --n;
        }
    }
    whole.copy(output, n);
    return n;
}

}  // namespace fl::filesystem
