#pragma once

// UTF-16 text streams that work from construction on: each is imbued with
// the char16_t facets (foundation/core/io/utf16_locale.hpp).

#include <istream>
#include <ostream>
#include <sstream>
#include <streambuf>
#include <string>

#include <boost/shared_ptr.hpp>

#include <foundation/core/io/utf16_locale.hpp>
#include <platform/api.hpp>

namespace std {

// The UTF-16 instances of the standard stream classes live in this library.
extern template class basic_streambuf<char16_t>;
extern template class basic_ios<char16_t>;
extern template class basic_ostream<char16_t>;
extern template class basic_istream<char16_t>;
extern template class basic_iostream<char16_t>;
extern template class basic_stringbuf<char16_t>;
extern template class basic_ostringstream<char16_t>;
extern template class basic_istringstream<char16_t>;
extern template class basic_stringstream<char16_t>;

}  // namespace std

namespace foundation::core::io {

using ustring = std::u16string;
using ustreambuf = std::basic_streambuf<char16_t>;

// A UTF-16 output stream over a stream buffer that it either shares (the
// boost::shared_ptr form keeps the buffer alive as long as the stream holds
// it) or merely uses (the pointer form; the caller keeps the buffer alive).
// Without a buffer the stream is bad until one is set with rdbuf(). The
// buffer itself is not imbued, and the stream does not flush it on
// destruction (as std::basic_ostream).
class KQ_PLATFORM_API uostream : public std::basic_ostream<char16_t> {
  public:
    uostream();
    explicit uostream(ustreambuf* buffer);
    explicit uostream(boost::shared_ptr<ustreambuf> buffer);

    // Moves the formatting state, the buffer and the share in it; the stream
    // moved from is left without a buffer (bad, no exceptions enabled).
    uostream(uostream&& other);
    uostream& operator=(uostream&& other);

    ~uostream() override;

  private:
    boost::shared_ptr<ustreambuf> buffer_;
};

// The input twin of uostream.
class KQ_PLATFORM_API uistream : public std::basic_istream<char16_t> {
  public:
    uistream();
    explicit uistream(ustreambuf* buffer);
    explicit uistream(boost::shared_ptr<ustreambuf> buffer);

    uistream(uistream&& other);
    uistream& operator=(uistream&& other);

    ~uistream() override;

  private:
    boost::shared_ptr<ustreambuf> buffer_;
};

// std::basic_ostringstream / std::basic_stringstream of char16_t, imbued.
class KQ_PLATFORM_API uostringstream : public std::basic_ostringstream<char16_t> {
  public:
    uostringstream();
    explicit uostringstream(std::ios_base::openmode mode);
    explicit uostringstream(const ustring& text, std::ios_base::openmode mode = std::ios_base::out);
    uostringstream(uostringstream&& other);
    uostringstream& operator=(uostringstream&& other);
    ~uostringstream() override;
};

class KQ_PLATFORM_API ustringstream : public std::basic_stringstream<char16_t> {
  public:
    ustringstream();
    explicit ustringstream(std::ios_base::openmode mode);
    explicit ustringstream(const ustring& text,
                           std::ios_base::openmode mode = std::ios_base::in | std::ios_base::out);
    ustringstream(ustringstream&& other);
    ustringstream& operator=(ustringstream&& other);
    ~ustringstream() override;
};

}  // namespace foundation::core::io
