#include <foundation/core/io/utf16_locale.hpp>

#include <sstream>

namespace foundation::core::io {
namespace {

// One immortal instance of each facet (reference count 1: no locale ever
// deletes them), shared by every locale this library builds, so adding them
// to a locale allocates no facet and a stream may outlive any locale object.
struct Facets {
    std::ctype<char16_t>* ctype = new std::ctype<char16_t>(1);
    std::numpunct<char16_t>* numpunct = new std::numpunct<char16_t>(1);
    std::num_put<char16_t>* num_put = new std::num_put<char16_t>(1);
    std::num_get<char16_t>* num_get = new std::num_get<char16_t>(1);
};

const Facets& facets() {
    static const Facets* const instance = new Facets;  // never destroyed
    return *instance;
}

bool has_all(const std::locale& loc) {
    return std::has_facet<std::ctype<char16_t>>(loc) &&
           std::has_facet<std::numpunct<char16_t>>(loc) &&
           std::has_facet<std::num_put<char16_t>>(loc) &&
           std::has_facet<std::num_get<char16_t>>(loc);
}

std::locale add_missing(std::locale loc) {
    const Facets& f = facets();
    if (!std::has_facet<std::ctype<char16_t>>(loc)) {
        loc = std::locale(loc, f.ctype);
    }
    if (!std::has_facet<std::numpunct<char16_t>>(loc)) {
        loc = std::locale(loc, f.numpunct);
    }
    if (!std::has_facet<std::num_put<char16_t>>(loc)) {
        loc = std::locale(loc, f.num_put);
    }
    if (!std::has_facet<std::num_get<char16_t>>(loc)) {
        loc = std::locale(loc, f.num_get);
    }
    return loc;
}

// Number output builds a locale's numpunct cache at its first use, from
// whichever thread comes first, and publishes it with a plain store; two
// threads writing their first numbers at once would race on it. Building it
// here, inside the one-time initialisation, publishes it before any stream
// can use the locale.
const std::locale* make_utf16_locale() {
    auto* loc = new std::locale(add_missing(std::locale::classic()));
    std::basic_ostringstream<char16_t> warm;
    warm.imbue(*loc);
    warm << 0;
    return loc;
}

}  // namespace

const std::locale& utf16_locale() {
    // Never destroyed: streams in other libraries' statics may use it late.
    static const std::locale* const instance = make_utf16_locale();
    return *instance;
}

std::locale with_utf16_facets(const std::locale& base) {
    if (has_all(base)) {
        return base;
    }
    if (base == std::locale::classic()) {
        return utf16_locale();  // the common case: no new locale per stream
    }
    return add_missing(base);
}

void imbue_utf16(std::basic_ios<char16_t>& stream) {
    const std::locale current = stream.getloc();
    if (current == std::locale::classic()) {
        stream.imbue(utf16_locale());  // the common case, without the facet checks
    } else if (!has_all(current)) {
        stream.imbue(with_utf16_facets(current));
    }
    // The fill character is widened on first use; do it now, with the ctype
    // just installed, so it is u' ' from here on unless set otherwise.
    stream.fill();
}

}  // namespace foundation::core::io
