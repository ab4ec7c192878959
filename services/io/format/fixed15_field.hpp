#pragma once

// The fixed field of 15 decimals, the long format's "%<width>.15f" after a
// column's blanks, for everyday values: no division, no branch on the
// value's digits or on its rounding, and the digits made in SSE2 lanes.
// Per element the general field's 128-bit shift, its division by 10^15 and
// its chain of digit pairs made one long chain of dependent steps, which
// kept the processor from working on several elements at once.

#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>

#include <emmintrin.h>

#include "services/io/format/printf_fast.hpp"

namespace services::io::printf_detail {

// The eight digits of a then the eight of b (both below 10^8) at p, 16
// characters, all made at once in SSE2 lanes.
inline void storeTwoEightDigitRuns(char* p, std::uint32_t a, std::uint32_t b) {
    _mm_storeu_si128(reinterpret_cast<__m128i*>(p),
                     laneDigitChars(_mm_set_epi64x(static_cast<long long>(b),
                                                   static_cast<long long>(a))));
}

// writeFixed15Field's texts of the N values x one after another at `out`,
// when it makes every one of them without writeFixedField<15>; -1, writing
// nothing, otherwise. For 2^-11 <= |x| < 1000, x is m * 2^e with -e from
// 43 to 63: the whole part is m >> -e and the fraction, the bits below, is
// exact as a 64-bit binary fraction. Two 64x64-bit products by 10^8 and
// 10^7 give the first eight decimals, the next seven and what remains
// below them, which rounds the seventh to even; a rounding that carries
// into the eight (1 in 10^7) is writeFixedField<15>'s. The values' steps
// are made side by side, so that their chains of dependent steps overlap.
// `out` has room for N texts and 16 characters.
template <int N>
[[gnu::always_inline]] inline int writeFixed15Fields(char* out, const double (&x)[N], int pre) {
    // The bits of |x| order as its value (NaN and the infinities above
    // every number): one comparison for the range.
    constexpr std::uint64_t kLeast = std::bit_cast<std::uint64_t>(0x1p-11);
    constexpr std::uint64_t kBound = std::bit_cast<std::uint64_t>(1000.0);
    std::uint64_t bits[N];
    bool inReach = true;
#pragma GCC unroll 4
    for (int j = 0; j < N; ++j) {
        bits[j] = std::bit_cast<std::uint64_t>(x[j]);
        inReach &= (bits[j] << 1 >> 1) - kLeast < kBound - kLeast;
    }
    if (!inReach) {
        return -1;
    }
    using U128 = unsigned __int128;
    std::uint64_t whole[N];
    __m128i chars[N];
#pragma GCC unroll 4
    for (int j = 0; j < N; ++j) {
        // A normal x: its significand with the hidden bit, and -e.
        const std::uint64_t magnitude = bits[j] << 1 >> 1;
        const std::uint64_t m = (magnitude & ((std::uint64_t(1) << 52) - 1)) | (std::uint64_t(1) << 52);
        const int shift = 1075 - static_cast<int>(magnitude >> 52);
        whole[j] = m >> shift;
        const std::uint64_t fraction = m << (64 - shift);
        const U128 eight = static_cast<U128>(fraction) * kPow10[8];
        const U128 seven = static_cast<U128>(static_cast<std::uint64_t>(eight)) * kPow10[7];
        const auto first = static_cast<std::uint64_t>(eight >> 64);
        const auto truncated = static_cast<std::uint64_t>(seven >> 64);
        const auto rest = static_cast<std::uint64_t>(seven);
        // Up when rest is above a half, or a half and truncated odd:
        // exactly when rest + (half - 1) + (truncated & 1) carries out of
        // 64 bits.
        constexpr std::uint64_t kBelowHalf = (std::uint64_t(1) << 63) - 1;
        std::uint64_t sum;
        const bool up = __builtin_add_overflow(rest, kBelowHalf + (truncated & 1), &sum);
        const std::uint64_t second = truncated + static_cast<std::uint64_t>(up);
        inReach &= second < kPow10[7];
        // The seven with a zero after them: it lands just past the field,
        // inside the room the caller gives.
        chars[j] = _mm_set_epi64x(static_cast<long long>(second * 10),
                                  static_cast<long long>(first));
    }
    if (!inReach) {
        return -1;
    }
    laneDigitChars(chars);
    const int width = pre + 20;
#pragma GCC unroll 4
    for (int j = 0; j < N; ++j) {
        char* const field = out + j * width;
        std::memcpy(field, kBlanks, 16);
        // The sign and whole part, then the point, in one word: the digits
        // go over the rest of it.
        std::uint32_t wholeText;
        std::memcpy(&wholeText, smallWholeText(bits[j] >> 63 != 0, whole[j]), 4);
        const std::uint64_t head = wholeText | std::uint64_t('.') << 32;
        std::memcpy(field + pre, &head, sizeof head);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(field + pre + 5), chars[j]);
    }
    return N * width;
}

// writeFixedField<15>'s text of x, and -1 for the same values: for
// everyday values without a division, a branch on the value's digits or on
// its rounding, as writeFixed15Fields.
[[gnu::always_inline]] inline int writeFixed15Field(char* out, double x, int pre) {
    const double one[1] = {x};
    const int n = writeFixed15Fields<1>(out, one, pre);
    return n >= 0 ? n : writeFixedField<15>(out, x, pre);
}

}  // namespace services::io::printf_detail
