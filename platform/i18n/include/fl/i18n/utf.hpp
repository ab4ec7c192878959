#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

// The one UTF-8 <-> UTF-16 transcoder of the platform, in pieces that
// allocate nothing: the bulk ASCII widening, a streaming decoder and encoder
// (which keep a sequence or surrogate pair split over two writes), and the
// encoding of one code point. fl/i18n/convert.hpp builds the whole-text
// conversions from them. Ill-formed input becomes U+FFFD, one per maximal
// ill-formed subsequence (as ICU does).
namespace fl::i18n {

inline constexpr char16_t kReplacementCharacter = 0xFFFD;

#if defined(__SSE2__)
namespace detail {
// The 16 bytes at s widened into out[0, 16); the bytes, for their test.
inline __m128i widen16(const char* s, char16_t* out) {
    const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s));
    const __m128i zero = _mm_setzero_si128();
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out), _mm_unpacklo_epi8(bytes, zero));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 8), _mm_unpackhi_epi8(bytes, zero));
    return bytes;
}
}  // namespace detail
#endif

// Widens each byte of s[0, n) into the unit of the same value in out[0, n)
// (ISO 8859-1 to UTF-16; for ASCII text, its UTF-16 text). Nothing is
// tested: a text made of ASCII, such as a display's line, pays for no test.
inline void widen_latin1(const char* s, std::size_t n, char16_t* out) {
    std::size_t i = 0;
#if defined(__SSE2__)
    if (n >= 16) {
        // Steps of 32 and 16 bytes, and the last 16 bytes in one step over
        // bytes already widened.
        for (; n - i > 32; i += 32) {
            detail::widen16(s + i, out + i);
            detail::widen16(s + i + 16, out + i + 16);
        }
        if (n - i > 16) {
            detail::widen16(s + i, out + i);
        }
        detail::widen16(s + n - 16, out + n - 16);
        return;
    }
#endif
    for (; i < n; ++i) {
        out[i] = static_cast<char16_t>(static_cast<unsigned char>(s[i]));
    }
}

// Widens the leading run of ASCII bytes of s[0, n) into out[0, n): the
// UTF-16 text of that run, unit for unit. Returns the length of the run. out
// may be written beyond the run (up to n units), never beyond n.
inline std::size_t widen_ascii_prefix(const char* s, std::size_t n, char16_t* out) {
    std::size_t i = 0;
#if defined(__SSE2__)
    for (; i + 16 <= n; i += 16) {
        if (const int high = _mm_movemask_epi8(detail::widen16(s + i, out + i))) {
            return i + static_cast<std::size_t>(__builtin_ctz(static_cast<unsigned>(high)));
        }
    }
    if (i < n && n >= 16) {
        // The last 16 bytes in one step, over bytes the loop found ASCII: a
        // text's last bytes one by one would cost more than the rest.
        const std::size_t last = n - 16;
        if (const int high = _mm_movemask_epi8(detail::widen16(s + last, out + last))) {
            return last + static_cast<std::size_t>(__builtin_ctz(static_cast<unsigned>(high)));
        }
        return n;
    }
#else
    for (; i + 8 <= n; i += 8) {
        std::uint64_t word;
        std::memcpy(&word, s + i, 8);
        if (word & 0x8080808080808080ull) {
            break;
        }
        for (std::size_t k = 0; k < 8; ++k) {
            out[i + k] = static_cast<char16_t>(static_cast<unsigned char>(s[i + k]));
        }
    }
#endif
    for (; i < n; ++i) {
        const auto b = static_cast<unsigned char>(s[i]);
        if (b >= 0x80) {
            break;
        }
        out[i] = static_cast<char16_t>(b);
    }
    return i;
}

#if defined(__SSE2__)
namespace detail {
inline __m128i load_units(const char16_t* s) {
    return _mm_loadu_si128(reinterpret_cast<const __m128i*>(s));
}

// Whether no unit of `units` (or-ed together) is above 0x7F.
inline bool all_ascii(__m128i units) {
    const __m128i above = _mm_and_si128(units, _mm_set1_epi16(static_cast<short>(0xFF80)));
    return _mm_movemask_epi8(_mm_cmpeq_epi16(above, _mm_setzero_si128())) == 0xFFFF;
}

// Whether the 16 units at s are all ASCII; if so, their bytes go to out.
inline bool narrow_ascii16(const char16_t* s, char* out) {
    const __m128i a = load_units(s);
    const __m128i b = load_units(s + 8);
    if (!all_ascii(_mm_or_si128(a, b))) {
        return false;
    }
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out), _mm_packus_epi16(a, b));
    return true;
}

// The same for 32 units, one test for all of them.
inline bool narrow_ascii32(const char16_t* s, char* out) {
    const __m128i a = load_units(s);
    const __m128i b = load_units(s + 8);
    const __m128i c = load_units(s + 16);
    const __m128i d = load_units(s + 24);
    if (!all_ascii(_mm_or_si128(_mm_or_si128(a, b), _mm_or_si128(c, d)))) {
        return false;
    }
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out), _mm_packus_epi16(a, b));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 16), _mm_packus_epi16(c, d));
    return true;
}
}  // namespace detail
#endif

// Narrows the leading run of ASCII units of s[0, n) into out[0, n): the
// UTF-8 text of that run, byte for byte. Returns the length of the run. out
// may be written beyond the run (up to n bytes), never beyond n.
inline std::size_t narrow_ascii_prefix(const char16_t* s, std::size_t n, char* out) {
    std::size_t i = 0;
#if defined(__SSE2__)
    while (i + 32 <= n && detail::narrow_ascii32(s + i, out + i)) {
        i += 32;
    }
    if (i + 16 <= n && detail::narrow_ascii16(s + i, out + i)) {
        i += 16;
    }
    // The few units after the last whole step of a long run: the final 16
    // at once, overlapping units already narrowed (a line of text ends so).
    if (i < n && n >= 16 && i + 16 > n && detail::narrow_ascii16(s + n - 16, out + n - 16)) {
        return n;
    }
#endif
    for (; i < n; ++i) {
        if (s[i] >= 0x80) {
            break;  // the rest of the run unit by unit
        }
        out[i] = static_cast<char>(s[i]);
    }
    return i;
}

// The UTF-8 form of a code point (at most U+10FFFF, not a surrogate) into
// out[0, 4); returns the number of bytes.
inline std::size_t encode_utf8(char32_t c, char* out) {
    if (c < 0x80) {
        out[0] = static_cast<char>(c);
        return 1;
    }
    if (c < 0x800) {
        out[0] = static_cast<char>(0xC0 | (c >> 6));
        out[1] = static_cast<char>(0x80 | (c & 0x3F));
        return 2;
    }
    if (c < 0x10000) {
        out[0] = static_cast<char>(0xE0 | (c >> 12));
        out[1] = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out[2] = static_cast<char>(0x80 | (c & 0x3F));
        return 3;
    }
    out[0] = static_cast<char>(0xF0 | (c >> 18));
    out[1] = static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    out[2] = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out[3] = static_cast<char>(0x80 | (c & 0x3F));
    return 4;
}

inline bool is_high_surrogate(char32_t u) {
    return u >= 0xD800 && u <= 0xDBFF;
}
inline bool is_low_surrogate(char32_t u) {
    return u >= 0xDC00 && u <= 0xDFFF;
}
// The code point of a surrogate pair.
inline char32_t combine_surrogates(char32_t high, char32_t low) {
    return 0x10000 + ((high - 0xD800) << 10) + (low - 0xDC00);
}

class Utf8Decoder {
  public:
    // Feeds one byte; calls emit(char16_t) for every finished UTF-16 unit.
    template <class Emit>
    void put(unsigned char b, Emit&& emit) {
        if (fNeed != 0) {
            if (b >= fLower && b <= fUpper) {
                fCode = (fCode << 6) | (b & 0x3Fu);
                fLower = 0x80;
                fUpper = 0xBF;
                if (--fNeed == 0) {
                    emitCode(fCode, emit);
                }
                return;
            }
            fNeed = 0;
            emit(kReplacementCharacter);
        }
        start(b, emit);
    }

    bool pending() const { return fNeed != 0; }

    // Ends an unfinished sequence with U+FFFD.
    template <class Emit>
    void finish(Emit&& emit) {
        if (fNeed != 0) {
            fNeed = 0;
            emit(kReplacementCharacter);
        }
    }

  private:
    template <class Emit>
    void start(unsigned char b, Emit& emit) {
        fLower = 0x80;
        fUpper = 0xBF;
        if (b < 0x80) {
            emit(char16_t(b));
        } else if (b >= 0xC2 && b <= 0xDF) {
            fNeed = 1;
            fCode = b & 0x1Fu;
        } else if (b >= 0xE0 && b <= 0xEF) {
            fNeed = 2;
            fCode = b & 0x0Fu;
            if (b == 0xE0) {
                fLower = 0xA0;
            } else if (b == 0xED) {
                fUpper = 0x9F;
            }
        } else if (b >= 0xF0 && b <= 0xF4) {
            fNeed = 3;
            fCode = b & 0x07u;
            if (b == 0xF0) {
                fLower = 0x90;
            } else if (b == 0xF4) {
                fUpper = 0x8F;
            }
        } else {
            emit(kReplacementCharacter);
        }
    }

    template <class Emit>
    static void emitCode(std::uint32_t c, Emit& emit) {
        if (c < 0x10000) {
            emit(char16_t(c));
        } else {
            c -= 0x10000;
            emit(char16_t(0xD800 + (c >> 10)));
            emit(char16_t(0xDC00 + (c & 0x3FF)));
        }
    }

    std::uint32_t fCode = 0;
    int fNeed = 0;
    unsigned char fLower = 0x80;
    unsigned char fUpper = 0xBF;
};

class Utf16Encoder {
  public:
    // Feeds one unit; calls emit(char) for every finished byte.
    template <class Emit>
    void put(char16_t u, Emit&& emit) {
        if (fHigh != 0) {
            const char16_t high = fHigh;
            fHigh = 0;
            if (is_low_surrogate(u)) {
                encode(combine_surrogates(high, u), emit);
                return;
            }
            encode(kReplacementCharacter, emit);
        }
        if (is_high_surrogate(u)) {
            fHigh = u;
        } else {
            encode(is_low_surrogate(u) ? kReplacementCharacter : u, emit);
        }
    }

    bool pending() const { return fHigh != 0; }

    // Ends a pending first half of a pair with U+FFFD.
    template <class Emit>
    void finish(Emit&& emit) {
        if (fHigh != 0) {
            fHigh = 0;
            encode(kReplacementCharacter, emit);
        }
    }

    // The most bytes one unit can finish: U+FFFD for a pending first half
    // of a pair, then the unit's own three.
    static constexpr std::size_t kMostBytesPerUnit = 6;

    struct Encoded {
        std::size_t units;  // taken from the text
        std::size_t bytes;  // written
    };

    // Feeds the units of s[0, n) as far as their bytes surely fit in
    // out[0, room), ASCII runs narrowed in bulk; a text longer than that
    // stops short (a room below kMostBytesPerUnit may take no unit).
    Encoded put(const char16_t* s, std::size_t n, char* out, std::size_t room) {
        std::size_t i = 0;
        std::size_t used = 0;
        const auto emit = [&](char b) { out[used++] = b; };
        while (i < n) {
            if (fHigh == 0) {
                const std::size_t limit = n - i < room - used ? n - i : room - used;
                const std::size_t run = narrow_ascii_prefix(s + i, limit, out + used);
                i += run;
                used += run;
                if (i == n) {
                    break;
                }
            }
            if (room - used < kMostBytesPerUnit) {
                break;
            }
            put(s[i++], emit);
        }
        return {i, used};
    }

  private:
    template <class Emit>
    static void encode(char32_t c, Emit& emit) {
        char bytes[4];
        const std::size_t n = encode_utf8(c, bytes);
        for (std::size_t i = 0; i < n; ++i) {
            emit(bytes[i]);
        }
    }

    char16_t fHigh = 0;
};

}  // namespace fl::i18n
