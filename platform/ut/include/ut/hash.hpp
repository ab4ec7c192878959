#pragma once

#include <cstdint>

#include <platform/api.hpp>

// The platform utility library's string hash: 32-bit FNV-1a over the bytes
// of the NUL-terminated text, started from the offset basis mixed with
// `seed`. The same text and seed give the same value in every process and on
// every machine (null hashes as the empty text).
KQ_PLATFORM_API std::uint32_t ut_hash_string(std::uint32_t seed, const char* text) noexcept;
