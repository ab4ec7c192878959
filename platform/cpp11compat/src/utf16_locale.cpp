#include <foundation/core/io/utf16_locale.hpp>

#include <sstream>

#include "utf16_locale_detail.hpp"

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

namespace {

// basic_ios::imbue looks its three cached facets up again (six dynamic casts)
// on every call, which dominates making a short-lived stream. The facets of
// utf16_locale() never change: they are looked up once and stored into a
// stream's cache directly (the members are libstdc++'s, protected; naming
// them through a derived class gives pointers usable on any stream).
struct CachedFacets : std::basic_ios<char16_t> {
    using Ctype = std::ctype<char16_t>;
    using NumPut = std::num_put<char16_t>;
    using NumGet = std::num_get<char16_t>;
    using Buffer = std::basic_streambuf<char16_t>;
    static constexpr const Ctype* std::basic_ios<char16_t>::*kCtype = &CachedFacets::_M_ctype;
    static constexpr const NumPut* std::basic_ios<char16_t>::*kNumPut = &CachedFacets::_M_num_put;
    static constexpr const NumGet* std::basic_ios<char16_t>::*kNumGet = &CachedFacets::_M_num_get;
    // The locale of ios_base and the fill of basic_ios, for a new stream.
    static constexpr std::locale std::ios_base::*kLocale = &CachedFacets::_M_ios_locale;
    static constexpr char16_t std::basic_ios<char16_t>::*kFill = &CachedFacets::_M_fill;
    static constexpr bool std::basic_ios<char16_t>::*kFillInit = &CachedFacets::_M_fill_init;
    // What basic_ios::init sets besides those, for a stream that skipped it.
    static constexpr std::streamsize std::ios_base::*kPrecision = &CachedFacets::_M_precision;
    static constexpr std::streamsize std::ios_base::*kWidth = &CachedFacets::_M_width;
    static constexpr std::ios_base::fmtflags std::ios_base::*kFlags = &CachedFacets::_M_flags;
    static constexpr std::ios_base::iostate std::ios_base::*kExceptions =
        &CachedFacets::_M_exception;
    static constexpr std::ios_base::iostate std::ios_base::*kState =
        &CachedFacets::_M_streambuf_state;
    static constexpr std::basic_ostream<char16_t>* std::basic_ios<char16_t>::*kTie =
        &CachedFacets::_M_tie;
    static constexpr Buffer* std::basic_ios<char16_t>::*kBuffer = &CachedFacets::_M_streambuf;
    static constexpr void (std::basic_ios<char16_t>::*kInit)(Buffer*) = &CachedFacets::init;
};

struct Utf16FacetPointers {
    const std::ctype<char16_t>* ctype;
    const std::num_put<char16_t>* numPut;
    const std::num_get<char16_t>* numGet;
    char16_t space;  // ' ' widened by that ctype: the fill a stream starts with
};

const Utf16FacetPointers& utf16FacetPointers() {
    static const Utf16FacetPointers pointers = [] {
        const auto& ctype = std::use_facet<std::ctype<char16_t>>(utf16_locale());
        return Utf16FacetPointers{&ctype, &std::use_facet<std::num_put<char16_t>>(utf16_locale()),
                                  &std::use_facet<std::num_get<char16_t>>(utf16_locale()),
                                  ctype.widen(' ')};
    }();
    return pointers;
}

void storeFacets(std::basic_ios<char16_t>& stream, const Utf16FacetPointers& f) {
    stream.*CachedFacets::kCtype = f.ctype;
    stream.*CachedFacets::kNumPut = f.numPut;
    stream.*CachedFacets::kNumGet = f.numGet;
}

// What basic_ios::imbue(utf16_locale()) does, with the facets known.
void imbueKnownUtf16(std::basic_ios<char16_t>& stream) {
    stream.std::ios_base::imbue(utf16_locale());
    storeFacets(stream, utf16FacetPointers());
    if (std::basic_streambuf<char16_t>* buffer = stream.rdbuf()) {
        buffer->pubimbue(utf16_locale());
    }
}

// The locale, facets and fill of a new stream under the classic global
// locale: the locale is assigned in place (one copy).
void storeUtf16(std::basic_ios<char16_t>& stream) {
    const Utf16FacetPointers& f = utf16FacetPointers();
    stream.*CachedFacets::kLocale = utf16_locale();
    storeFacets(stream, f);
    stream.*CachedFacets::kFill = f.space;
    stream.*CachedFacets::kFillInit = true;
}

// Whether a new stream's locale, the global one it was given, is the classic
// locale (the object classic() returns lives as long as the process).
bool startsClassic(const std::basic_ios<char16_t>& stream) {
    static const std::locale& classic = std::locale::classic();
    return stream.*CachedFacets::kLocale == classic;
}

}  // namespace

namespace detail {

// A new stream has no callbacks to call and no buffer to imbue, and its fill
// is still to be widened: the locale, the facets and the fill are stored
// directly.
void imbue_new_utf16(std::basic_ios<char16_t>& stream) {
    if (!startsClassic(stream)) {
        imbue_utf16(stream);
        return;
    }
    storeUtf16(stream);
}

// ios_base's constructor has already copied the global locale. Under the
// classic one, init's own work is its defaults, a locale copy that changes
// nothing and a facet lookup that imbue_new_utf16 replaces at once: the end
// state is stored directly. Otherwise the stream takes the usual road.
void start_new_utf16(std::basic_ios<char16_t>& stream, std::basic_streambuf<char16_t>* buffer) {
    if (!startsClassic(stream)) {
        (stream.*CachedFacets::kInit)(nullptr);
        imbue_utf16(stream);
        stream.rdbuf(buffer);
        return;
    }
    stream.*CachedFacets::kPrecision = 6;
    stream.*CachedFacets::kWidth = 0;
    stream.*CachedFacets::kFlags = std::ios_base::skipws | std::ios_base::dec;
    storeUtf16(stream);
    stream.*CachedFacets::kTie = nullptr;
    stream.*CachedFacets::kExceptions = std::ios_base::goodbit;
    stream.*CachedFacets::kBuffer = buffer;
    stream.*CachedFacets::kState = buffer ? std::ios_base::goodbit : std::ios_base::badbit;
}

}  // namespace detail

void imbue_utf16(std::basic_ios<char16_t>& stream) {
    const std::locale current = stream.getloc();
    if (current == std::locale::classic()) {
        imbueKnownUtf16(stream);  // the common case, without the facet checks
    } else if (!has_all(current)) {
        stream.imbue(with_utf16_facets(current));
    }
    // The fill character is widened on first use; do it now, with the ctype
    // just installed, so it is u' ' from here on unless set otherwise.
    stream.fill();
}

}  // namespace foundation::core::io
