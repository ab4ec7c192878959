// The members libstdc++ declares but never defines for ctype<char16_t> and
// numpunct<char16_t>, and the one instance of each char16_t facet. num_put
// and num_get are libstdc++'s own generic templates: once ctype and numpunct
// exist they format exactly as the char facets of the classic locale do.

#include <foundation/core/io/utf16_locale.hpp>

#include <unicode/uchar.h>

namespace {

using mask = std::ctype_base::mask;

constexpr char16_t kReplacement = 0xFFFD;

bool is_surrogate(char16_t c) {
    return c >= 0xD800 && c <= 0xDFFF;
}

// The class bits of one code unit. glibc's masks combine: graph is
// alpha|digit|punct and alnum alpha|digit, so a graphic unit that is not a
// letter counts as punct (as in POSIX, where punct is "graph but not alnum").
mask classify(char16_t c) {
    if (c < 0x80) {
        return std::ctype<char>::classic_table()[c];
    }
    if (is_surrogate(c)) {
        return 0;  // half of a pair: no class on its own
    }
    const UChar32 cp = c;
    mask m = 0;
    if (u_isWhitespace(cp)) {  // excludes the no-break spaces, as iswspace does
        m |= std::ctype_base::space;
        if (u_charType(cp) == U_SPACE_SEPARATOR) {
            m |= std::ctype_base::blank;
        }
    }
    if (u_iscntrl(cp)) {
        m |= std::ctype_base::cntrl;
    }
    if (u_isprint(cp)) {
        m |= std::ctype_base::print;
    }
    if (u_isalpha(cp)) {
        m |= std::ctype_base::alpha;
        if (u_isupper(cp)) {
            m |= std::ctype_base::upper;
        }
        if (u_islower(cp)) {
            m |= std::ctype_base::lower;
        }
    } else if (u_isgraph(cp)) {
        m |= std::ctype_base::punct;
    }
    return m;
}

// A case mapping that would leave the BMP or land on a surrogate keeps the
// unit as it is: one code unit in, one out.
char16_t map_unit(char16_t c, UChar32 (*map)(UChar32)) {
    if (is_surrogate(c)) {
        return c;
    }
    const UChar32 r = map(c);
    if (r < 0 || r > 0xFFFF || is_surrogate(static_cast<char16_t>(r))) {
        return c;
    }
    return static_cast<char16_t>(r);
}

char16_t to_upper(char16_t c) {
    if (c < 0x80) {
        return c >= u'a' && c <= u'z' ? static_cast<char16_t>(c - u'a' + u'A') : c;
    }
    return map_unit(c, u_toupper);
}

char16_t to_lower(char16_t c) {
    if (c < 0x80) {
        return c >= u'A' && c <= u'Z' ? static_cast<char16_t>(c - u'A' + u'a') : c;
    }
    return map_unit(c, u_tolower);
}

char16_t widen_byte(char c) {
    const auto b = static_cast<unsigned char>(c);
    return b < 0x80 ? static_cast<char16_t>(b) : kReplacement;
}

char narrow_unit(char16_t c, char dfault) {
    return c < 0x80 ? static_cast<char>(c) : dfault;
}

}  // namespace

namespace std {

template <>
ctype<char16_t>::~ctype() = default;

template <>
bool ctype<char16_t>::do_is(mask m, char16_t c) const {
    return (classify(c) & m) != 0;
}

template <>
const char16_t* ctype<char16_t>::do_is(const char16_t* lo, const char16_t* hi, mask* vec) const {
    for (; lo < hi; ++lo, ++vec) {
        *vec = classify(*lo);
    }
    return hi;
}

template <>
const char16_t* ctype<char16_t>::do_scan_is(mask m, const char16_t* lo, const char16_t* hi) const {
    while (lo < hi && (classify(*lo) & m) == 0) {
        ++lo;
    }
    return lo;
}

template <>
const char16_t* ctype<char16_t>::do_scan_not(mask m, const char16_t* lo, const char16_t* hi) const {
    while (lo < hi && (classify(*lo) & m) != 0) {
        ++lo;
    }
    return lo;
}

template <>
char16_t ctype<char16_t>::do_toupper(char16_t c) const {
    return to_upper(c);
}

template <>
const char16_t* ctype<char16_t>::do_toupper(char16_t* lo, const char16_t* hi) const {
    for (; lo < hi; ++lo) {
        *lo = to_upper(*lo);
    }
    return hi;
}

template <>
char16_t ctype<char16_t>::do_tolower(char16_t c) const {
    return to_lower(c);
}

template <>
const char16_t* ctype<char16_t>::do_tolower(char16_t* lo, const char16_t* hi) const {
    for (; lo < hi; ++lo) {
        *lo = to_lower(*lo);
    }
    return hi;
}

template <>
char16_t ctype<char16_t>::do_widen(char c) const {
    return widen_byte(c);
}

template <>
const char* ctype<char16_t>::do_widen(const char* lo, const char* hi, char16_t* to) const {
    for (; lo < hi; ++lo, ++to) {
        *to = widen_byte(*lo);
    }
    return hi;
}

template <>
char ctype<char16_t>::do_narrow(char16_t c, char dfault) const {
    return narrow_unit(c, dfault);
}

template <>
const char16_t* ctype<char16_t>::do_narrow(const char16_t* lo, const char16_t* hi, char dfault,
                                           char* to) const {
    for (; lo < hi; ++lo, ++to) {
        *to = narrow_unit(*lo, dfault);
    }
    return hi;
}

template <>
numpunct<char16_t>::~numpunct() {
    delete _M_data;  // its texts are literals (_M_allocated stays false)
}

template <>
void numpunct<char16_t>::_M_initialize_numpunct(__c_locale) {
    if (!_M_data) {
        _M_data = new __numpunct_cache<char16_t>;
    }
    _M_data->_M_grouping = "";
    _M_data->_M_grouping_size = 0;
    _M_data->_M_use_grouping = false;
    _M_data->_M_decimal_point = u'.';
    _M_data->_M_thousands_sep = u',';
    for (size_t i = 0; i < __num_base::_S_oend; ++i) {
        _M_data->_M_atoms_out[i] = widen_byte(__num_base::_S_atoms_out[i]);
    }
    for (size_t i = 0; i < __num_base::_S_iend; ++i) {
        _M_data->_M_atoms_in[i] = widen_byte(__num_base::_S_atoms_in[i]);
    }
    _M_data->_M_truename = u"true";
    _M_data->_M_truename_size = 4;
    _M_data->_M_falsename = u"false";
    _M_data->_M_falsename_size = 5;
}

template class ctype<char16_t>;
template class numpunct<char16_t>;
template class num_put<char16_t>;
template class num_get<char16_t>;

}  // namespace std
