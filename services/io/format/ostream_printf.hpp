#pragma once

// ostreamPrintf: writes one or two values formatted by a printf format into
// a narrow or UTF-16 stream. The text is made by snprintf in a 1024-character
// stack buffer and handed to the stream's buffer in one write; a longer text
// is formatted again by Boost.Format. Only the stream's buffer is used: its
// width, fill, flags, locale and state are neither read nor changed, and it
// is not flushed. Returns the count of narrow characters of the text.

#include <cstdio>
#include <ostream>
#include <string>
#include <type_traits>

#include <boost/format.hpp>

#include "services/io/streams/detail/stream_buffers.hpp"
#include "services/io/format/printf_fast.hpp"

namespace services::io {

// An ill-formed format on the Boost.Format path: still Boost's own
// bad_format_string (its position and size kept), with a text that names the
// format.
class UnsupportedPrintfFormat : public boost::io::bad_format_string {
  public:
    UnsupportedPrintfFormat(const boost::io::bad_format_string& e, const std::string& format)
        : boost::io::bad_format_string(e),
          fMessage(
              "attempting to use a printf-style format string not supported by "
              "boost::format: \"" +
              format + "\"") {}
    const char* what() const noexcept override { return fMessage.c_str(); }

  private:
    std::string fMessage;
};

namespace printf_detail {

inline boost::format makeBoostFormat(const std::string& format) {
    try {
        return boost::format(format);
    } catch (const boost::io::bad_format_string& e) {
        throw UnsupportedPrintfFormat(e, format);
    }
}

// What snprintf receives: the default argument promotions of a variadic call.
template <class V>
auto promote(const V& v) {
    if constexpr (std::is_same_v<V, float>) {
        return static_cast<double>(v);
    } else if constexpr (std::is_same_v<V, bool> || std::is_same_v<V, signed char> ||
                         std::is_same_v<V, unsigned char> || std::is_same_v<V, short> ||
                         std::is_same_v<V, unsigned short> || std::is_same_v<V, char>) {
        return static_cast<int>(v);
    } else {
        return v;
    }
}

template <class V>
inline constexpr bool isText =
    std::is_same_v<std::decay_t<V>, const char*> || std::is_same_v<std::decay_t<V>, char*>;

template <class CharT, class... V>
inline constexpr int adapterForm = (std::is_same_v<CharT, char16_t> && (isText<V> || ...)) ? 1 : 0;

template <class CharT, int Form, class... V>
int writeFormatted(std::basic_ostream<CharT>& stream, const std::string& format,
                   const V&... values) {
    char text[1024];
    if constexpr (Form == 0 && sizeof...(V) == 1) {
        // The usual conversions without snprintf: the same text, faster.
        FastConversion conv;
        const int n = parseFastConversion(format, conv, true)
                          ? formatWithConversion(text, conv, values...)
                          : -1;
        if (n >= 0) {
            if constexpr (std::is_same_v<CharT, char>) {
                stream.rdbuf()->sputn(text, n);
            } else {
                CharT block[100];
                detail::passThrough(stream.rdbuf(), block, text, n);
            }
            return n;
        }
    }
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
#pragma GCC diagnostic ignored "-Wformat-security"
    const int n = std::snprintf(text, sizeof text, format.c_str(), promote(values)...);
#pragma GCC diagnostic pop
    if (n >= 0 && n <= 1023) {
        if constexpr (Form == 0) {
            // Numbers: ASCII passed unit by unit, as the holder's pass-through
            // buffer would, without building one.
            CharT block[100];
            detail::passThrough(stream.rdbuf(), block, text, n);
        } else {
            detail::SvPrintfOstreamAdapter<CharT, char, Form> adapter(stream);
            adapter.narrowBuffer().sputn(text, n);
        }
        return n;
    }
    detail::SvPrintfOstreamAdapter<CharT, char, Form> adapter(stream);
    boost::format f = makeBoostFormat(format);
    (f % ... % values);
    const int size = static_cast<int>(f.size());
    adapter.narrowStream() << f;
    return size;
}

}  // namespace printf_detail

template <class CharT, class... V>
int ostreamPrintf(const std::string& format, std::basic_ostream<CharT>& stream,
                  const V&... values) {
    static_assert(sizeof...(V) == 1 || sizeof...(V) == 2, "one or two values");
    return printf_detail::writeFormatted<CharT, printf_detail::adapterForm<CharT, V...>>(
        stream, format, values...);
}

// A std::string value is written as its NUL-terminated text.
template <class CharT>
int ostreamPrintf(const std::string& format, std::basic_ostream<CharT>& stream,
                  const std::string& value) {
    const std::string copy(value);
    const char* text = copy.c_str();
    return ostreamPrintf<CharT, const char*>(format, stream, text);
}

}  // namespace services::io
