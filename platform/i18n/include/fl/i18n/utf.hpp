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

// Widens the leading run of ASCII bytes of s[0, n) into out[0, n): the
// UTF-16 text of that run, unit for unit. Returns the length of the run. out
// may be written beyond the run (up to n units), never beyond n.
inline std::size_t widen_ascii_prefix(const char* s, std::size_t n, char16_t* out) {
    std::size_t i = 0;
#if defined(__SSE2__)
    const __m128i zero = _mm_setzero_si128();
    for (; i + 16 <= n; i += 16) {
        const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + i));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i), _mm_unpacklo_epi8(bytes, zero));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i + 8), _mm_unpackhi_epi8(bytes, zero));
        if (const int high = _mm_movemask_epi8(bytes)) {
            return i + static_cast<std::size_t>(__builtin_ctz(static_cast<unsigned>(high)));
        }
    }
    if (i < n && n >= 16) {
        // The last 16 bytes in one step, over bytes the loop found ASCII: a
        // text's last bytes one by one would cost more than the rest.
        const std::size_t last = n - 16;
        const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + last));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + last), _mm_unpacklo_epi8(bytes, zero));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + last + 8),
                         _mm_unpackhi_epi8(bytes, zero));
        if (const int high = _mm_movemask_epi8(bytes)) {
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

// Narrows the leading run of ASCII units of s[0, n) into out[0, n): the
// UTF-8 text of that run, byte for byte. Returns the length of the run. out
// may be written beyond the run (up to n bytes), never beyond n.
inline std::size_t narrow_ascii_prefix(const char16_t* s, std::size_t n, char* out) {
    std::size_t i = 0;
#if defined(__SSE2__)
    const __m128i high = _mm_set1_epi16(static_cast<short>(0xFF80));
    for (; i + 16 <= n; i += 16) {
        const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + i));
        const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + i + 8));
        const __m128i above = _mm_and_si128(_mm_or_si128(a, b), high);
        if (_mm_movemask_epi8(_mm_cmpeq_epi16(above, _mm_setzero_si128())) != 0xFFFF) {
            break;  // the rest of the run unit by unit
        }
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i), _mm_packus_epi16(a, b));
    }
#endif
    for (; i < n; ++i) {
        if (s[i] >= 0x80) {
            break;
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
