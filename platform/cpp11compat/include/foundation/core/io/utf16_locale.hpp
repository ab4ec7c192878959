#pragma once

// libstdc++ ships the stream templates for char16_t but not the facets they
// rely on: std::ctype<char16_t> and std::numpunct<char16_t> have no member
// definitions, and no locale holds a ctype, numpunct, num_put or num_get of
// char16_t. A std::basic_ostream<char16_t> then fails on numbers, field
// padding and std::endl. This library defines the missing members and builds
// a locale that carries all four facets; a UTF-16 stream works once its
// locale has them (imbue_utf16). The process-wide C++ locale is left alone.

#include <ios>
#include <locale>

#include <platform/api.hpp>

#if !defined(__GLIBCXX__)
#error "foundation/core/io/utf16_locale.hpp completes libstdc++'s char16_t facets"
#endif

namespace std {

// Defined in this library. Behaviour per UTF-16 code unit: ASCII units are
// classified and case-mapped as in the "C" locale; other units by their
// Unicode properties (a lone surrogate belongs to no class and maps to
// itself); widen maps ASCII bytes to themselves and any other byte to
// U+FFFD; narrow gives the ASCII character or the default.
template <>
ctype<char16_t>::~ctype();
template <>
bool ctype<char16_t>::do_is(mask m, char16_t c) const;
template <>
const char16_t* ctype<char16_t>::do_is(const char16_t* lo, const char16_t* hi, mask* vec) const;
template <>
const char16_t* ctype<char16_t>::do_scan_is(mask m, const char16_t* lo, const char16_t* hi) const;
template <>
const char16_t* ctype<char16_t>::do_scan_not(mask m, const char16_t* lo, const char16_t* hi) const;
template <>
char16_t ctype<char16_t>::do_toupper(char16_t c) const;
template <>
const char16_t* ctype<char16_t>::do_toupper(char16_t* lo, const char16_t* hi) const;
template <>
char16_t ctype<char16_t>::do_tolower(char16_t c) const;
template <>
const char16_t* ctype<char16_t>::do_tolower(char16_t* lo, const char16_t* hi) const;
template <>
char16_t ctype<char16_t>::do_widen(char c) const;
template <>
const char* ctype<char16_t>::do_widen(const char* lo, const char* hi, char16_t* to) const;
template <>
char ctype<char16_t>::do_narrow(char16_t c, char dfault) const;
template <>
const char16_t* ctype<char16_t>::do_narrow(const char16_t* lo, const char16_t* hi, char dfault,
                                           char* to) const;

// The punctuation of the "C" locale: '.', ',' (never used: no grouping),
// "true" and "false", whatever locale a numpunct_byname names.
template <>
numpunct<char16_t>::~numpunct();
template <>
void numpunct<char16_t>::_M_initialize_numpunct(__c_locale);

// One instance of each facet, with its locale::id, lives in this library.
extern template class ctype<char16_t>;
extern template class numpunct<char16_t>;
extern template class num_put<char16_t>;
extern template class num_get<char16_t>;

}  // namespace std

namespace foundation::core::io {

// The classic locale plus ctype, numpunct, num_put and num_get of char16_t.
// Built once; the same object for the life of the process.
KQ_PLATFORM_API const std::locale& utf16_locale();

// `base` with those of the four char16_t facets it lacks added (it keeps the
// ones it has, and all its other facets); `base` itself when it has all four.
KQ_PLATFORM_API std::locale with_utf16_facets(const std::locale& base);

// Makes a char16_t stream ready for formatted text: imbues it with
// with_utf16_facets of its current locale (not at all when that locale
// already has the facets), so the stream's cached facets are valid and its
// fill character is u' ' unless one was set before.
KQ_PLATFORM_API void imbue_utf16(std::basic_ios<char16_t>& stream);

}  // namespace foundation::core::io
