/*
 * Matches names against wildcard patterns, where "*" stands for a run of characters, possibly
 * empty, and "?" for exactly one. The narrow and UTF-16 entry points share one template.
 */
#include <ut/pattern_match.hpp>

#include <string_view>

namespace {

// Folds ASCII A to Z alone; other letters compare exactly even with kUtPatternIgnoreCase.
template <class Char>
Char fold(Char c, bool ignoreCase) {
    return (ignoreCase && c >= 'A' && c <= 'Z') ? static_cast<Char>(c - 'A' + 'a') : c;
}

// Greedy match with one backtrack point (the last "*"): linear in practice,
// never exponential.
template <class Char>
bool match(std::basic_string_view<Char> pattern, std::basic_string_view<Char> name, int flags) {
    if (pattern.empty()) {
        return true;
    }
    const bool ignoreCase = flags & kUtPatternIgnoreCase;
    std::size_t p = 0, n = 0;
    std::size_t star = std::basic_string_view<Char>::npos, resume = 0;
    while (n < name.size()) {
        if (p < pattern.size() && pattern[p] == '*') {
            star = p++;
            resume = n;
        } else if (p < pattern.size() && (pattern[p] == '?' || fold(pattern[p], ignoreCase) ==
                                                                   fold(name[n], ignoreCase))) {
            ++p;
            ++n;
        } else if (star != std::basic_string_view<Char>::npos) {
            // Lets the last "*" swallow one more character and retries: "*ab" on "aab" fails at
            // n=1, restarts there with p=1, and matches.
            p = star + 1;
            n = ++resume;
        } else {
            return false;
        }
    }
    while (p < pattern.size() && pattern[p] == '*') {
        ++p;
    }
    return p == pattern.size();
}

}  // namespace

int utPatternMatch(const char* pattern, const char* name, int flags) {
    // A null pattern becomes empty and so matches every name.
    return match<char>(pattern ? pattern : "", name ? name : "", flags) ? 1 : 0;
}

bool utPatternMatch16(std::u16string_view pattern, std::u16string_view name, int flags) {
    return match<char16_t>(pattern, name, flags);
}
