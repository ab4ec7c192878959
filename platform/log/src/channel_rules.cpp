#include <string_view>

#include "channel_registry.hpp"

namespace foundation::log::detail {

bool glob_match(std::string_view pattern, std::string_view name) noexcept {
    constexpr auto none = std::string_view::npos;
    std::size_t p = 0;
    std::size_t n = 0;
    std::size_t star = none;  // position of the last '*' seen in the pattern
    std::size_t mark = 0;     // where in the name that '*' started matching
    while (n < name.size()) {
        if (p < pattern.size() && (pattern[p] == '?' || pattern[p] == name[n])) {
            ++p;
            ++n;
        } else if (p < pattern.size() && pattern[p] == '*') {
            star = p++;
            mark = n;
        } else if (star != none) {
            // Let the last '*' take one more character and retry from there.
            p = star + 1;
            n = ++mark;
        } else {
            return false;
        }
    }
    while (p < pattern.size() && pattern[p] == '*') {
        ++p;
    }
    return p == pattern.size();
}

int channel_registry::inherited_mask(std::string_view name) const {
    for (auto it = rules.rbegin(); it != rules.rend(); ++it) {
        if (glob_match(it->pattern, name)) {
            return it->mask;
        }
    }
    return default_mask;
}

}  // namespace foundation::log::detail
