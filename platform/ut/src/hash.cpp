/*
 * Hashes text byte by byte; the unsigned cast keeps bytes above 127 from being sign-extended.
 */
#include <ut/hash.hpp>

std::uint32_t ut_hash_string(std::uint32_t seed, const char* text) noexcept {
    std::uint32_t hash = 2166136261u ^ seed;
    for (const char* p = text ? text : ""; *p != '\0'; ++p) {
        hash ^= static_cast<unsigned char>(*p);
        hash *= 16777619u;
    }
    return hash;
}
