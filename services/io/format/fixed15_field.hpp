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

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "services/io/format/printf_fast.hpp"

namespace services::io::printf_detail {

// The eight digits of a then the eight of b (both below 10^8) at p, 16
// characters. Each number is split into halves of four digits (x * 0xd1b71759
// >> 45 is x / 10^4 below 2^32), each half into pairs (x * 5243 >> 19 is
// x / 100 below 10^4), each pair into digits (x * 6554 >> 16 is x / 10
// below 100): three steps for all sixteen digits at once.
inline void storeTwoEightDigitRuns(char* p, std::uint32_t a, std::uint32_t b) {
#if defined(__SSE2__)
    const __m128i v = _mm_set_epi64x(static_cast<long long>(b), static_cast<long long>(a));
    const __m128i high4 =
        _mm_srli_epi64(_mm_mul_epu32(v, _mm_set1_epi32(static_cast<int>(0xd1b71759))), 45);
    const __m128i low4 = _mm_sub_epi32(v, _mm_mul_epu32(high4, _mm_set1_epi32(10000)));
    // The four halves in the 32-bit lanes, in the order of the text.
    const __m128i halves = _mm_or_si128(high4, _mm_slli_epi64(low4, 32));
    const __m128i high2 = _mm_srli_epi16(_mm_mulhi_epu16(halves, _mm_set1_epi16(5243)), 3);
    // 100 * high2 in the 32-bit lanes as one multiply-add (a 16-bit multiply
    // by the constant would be made into five shifts and additions).
    const __m128i low2 =
        _mm_sub_epi32(halves, _mm_madd_epi16(high2, _mm_set1_epi32(100)));
    // The eight pairs in the 16-bit lanes.
    const __m128i pairs = _mm_or_si128(high2, _mm_slli_epi32(low2, 16));
    const __m128i tens = _mm_mulhi_epu16(pairs, _mm_set1_epi16(6554));
    const __m128i units = _mm_sub_epi16(pairs, _mm_mullo_epi16(tens, _mm_set1_epi16(10)));
    const __m128i digits = _mm_or_si128(tens, _mm_slli_epi16(units, 8));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(p), _mm_or_si128(digits, _mm_set1_epi8('0')));
#else
    const std::uint64_t first = eightDigits(a);
    const std::uint64_t second = eightDigits(b);
    std::memcpy(p, &first, sizeof first);
    std::memcpy(p + 8, &second, sizeof second);
#endif
}

// writeFixedField<15>'s text of x, and -1 for the same values. For
// 2^-11 <= |x| < 1000, x is m * 2^e with -e from 43 to 63: the whole part
// is m >> -e and the fraction, the bits below, is exact as a 64-bit binary
// fraction. Two 64x64-bit products by 10^8 and 10^7 give the first eight
// decimals, the next seven and what remains below them, which rounds the
// seventh to even. Any other value, and a rounding that carries into the
// eight (1 in 10^7), goes to writeFixedField<15>.
[[gnu::always_inline]] inline int writeFixed15Field(char* out, double x, int pre) {
    // The bits of |x| order as its value (NaN and the infinities above
    // every number): one comparison for the range.
    constexpr std::uint64_t kLeast = std::bit_cast<std::uint64_t>(0x1p-11);
    constexpr std::uint64_t kBound = std::bit_cast<std::uint64_t>(1000.0);
    const std::uint64_t magnitude = std::bit_cast<std::uint64_t>(x) << 1 >> 1;
    if (magnitude - kLeast >= kBound - kLeast) {
        return writeFixedField<15>(out, x, pre);
    }
    const auto [m, e, biased] = decomposeDouble(x);
    using U128 = unsigned __int128;
    const int shift = -e;
    const std::uint64_t whole = m >> shift;
    const std::uint64_t fraction = m << (64 - shift);
    const U128 eight = static_cast<U128>(fraction) * kPow10[8];
    const U128 seven = static_cast<U128>(static_cast<std::uint64_t>(eight)) * kPow10[7];
    const auto first = static_cast<std::uint32_t>(eight >> 64);
    const auto truncated = static_cast<std::uint64_t>(seven >> 64);
    const auto rest = static_cast<std::uint64_t>(seven);
    // Up when rest is above a half, or a half and truncated odd: exactly
    // when rest + (half - 1) + (truncated & 1) carries out of 64 bits.
    constexpr std::uint64_t kBelowHalf = (std::uint64_t(1) << 63) - 1;
    std::uint64_t sum;
    const bool up = __builtin_add_overflow(rest, kBelowHalf + (truncated & 1), &sum);
    const std::uint64_t second = truncated + static_cast<std::uint64_t>(up);
    if (second >= kPow10[7]) {
        return writeFixedField<15>(out, x, pre);
    }
    std::memcpy(out, kBlanks, 16);
    std::memcpy(out + pre, smallWholeText(std::signbit(x), whole), 4);
    out[pre + 4] = '.';
    // The seven with a zero after them: it lands just past the field,
    // inside the room the caller gives.
    storeTwoEightDigitRuns(out + pre + 5, first, static_cast<std::uint32_t>(second * 10));
    return pre + 20;
}

}  // namespace services::io::printf_detail
