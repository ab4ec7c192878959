#pragma once

#include <cstddef>
#include <streambuf>
#include <string>

namespace testsupport {

// A UTF-16 buffer that keeps what it is given and counts its flushes.
class RecordingBuffer : public std::basic_streambuf<char16_t> {
  public:
    std::u16string text;
    int syncs = 0;

  protected:
    int_type overflow(int_type c) override {
        if (!traits_type::eq_int_type(c, traits_type::eof())) {
            text += traits_type::to_char_type(c);
        }
        return traits_type::not_eof(c);
    }
    std::streamsize xsputn(const char16_t* s, std::streamsize n) override {
        text.append(s, static_cast<std::size_t>(n));
        return n;
    }
    int sync() override {
        ++syncs;
        return 0;
    }
};

}  // namespace testsupport
