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
// characters, all made at once in SSE2 lanes.
inline void storeTwoEightDigitRuns(char* p, std::uint32_t a, std::uint32_t b) {
#if defined(__SSE2__)
    _mm_storeu_si128(reinterpret_cast<__m128i*>(p),
                     laneDigitChars(_mm_set_epi64x(static_cast<long long>(b),
                                                   static_cast<long long>(a))));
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
