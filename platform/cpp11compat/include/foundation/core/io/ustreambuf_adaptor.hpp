#pragma once

#include <streambuf>
#include <string>

#include <boost/shared_ptr.hpp>

#include <platform/api.hpp>

namespace foundation::core::io {

// A UTF-16 stream buffer that converts what is written to it into `encoding`
// and writes the bytes straight into `narrow` (it buffers nothing but the
// first half of a surrogate pair, so a pair split over two writes, or over a
// flush, still converts as one character). Its sync flushes `narrow`. An empty
// name is the platform's default, UTF-8, the only encoding of this port
// ("UTF-8" and "UTF8" in any case are accepted too). Ill-formed UTF-16 (a lone
// surrogate) becomes U+FFFD; a first half still pending when the adaptor is
// destroyed does too. The adaptor keeps `narrow` alive.
// Throws std::invalid_argument for an empty `narrow` or another encoding.
KQ_PLATFORM_API boost::shared_ptr<std::basic_streambuf<char16_t>> make_ustreambuf_adaptor(
    const boost::shared_ptr<std::basic_streambuf<char>>& narrow, const std::string& encoding);

// The other way: a narrow stream buffer that decodes what is written to it
// from `encoding` (empty: UTF-8, as above) and writes the UTF-16 units into
// `wide`. A sequence split over two writes still decodes as one character;
// ill-formed bytes become U+FFFD. The adaptor keeps `wide` alive (pass a
// shared pointer with a deleter that does nothing to leave it with its owner).
// Throws std::invalid_argument for an empty `wide` or another encoding.
KQ_PLATFORM_API boost::shared_ptr<std::basic_streambuf<char>> make_streambuf_adaptor(
    const boost::shared_ptr<std::basic_streambuf<char16_t>>& wide, const std::string& encoding);

}  // namespace foundation::core::io
