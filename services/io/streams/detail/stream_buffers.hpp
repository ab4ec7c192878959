#pragma once

// Stream buffers of the display code: printf-style text is formatted into
// narrow characters, while the destinations are narrow or UTF-16 streams,
// fixed character areas, or string streams whose text must not start with
// blanks. None of these owns its target or its stream; each lives for one
// formatting call on one thread.

#include <algorithm>
#include <cstddef>
#include <optional>
#include <ostream>
#include <streambuf>

#include <boost/noncopyable.hpp>
#include <boost/shared_ptr.hpp>

#include <foundation/core/io/uostream.hpp>
#include <foundation/core/io/ustreambuf_adaptor.hpp>

namespace services::io::detail {

// Copies n narrow characters to `target` in runs of 100 units staged in
// `block`, one unit per character; stops after the first run the target does
// not take whole. Returns the number the target took.
template <class Out>
std::streamsize passThrough(std::basic_streambuf<Out>* target, Out (&block)[100], const char* s,
                            std::streamsize n) {
    std::streamsize total = 0;
    while (total < n) {
        const std::streamsize k = std::min<std::streamsize>(n - total, 100);
        for (std::streamsize i = 0; i < k; ++i) {
            block[i] = static_cast<Out>(static_cast<unsigned char>(s[total + i]));
        }
        const std::streamsize w = target->sputn(block, k);
        total += w;
        if (w != k) {
            break;
        }
    }
    return total;
}

// A narrow buffer without a put area that hands every character on to a
// target of character type Out, one unit per character (the text is the
// ASCII output of number formatting: no transcoding).
template <class Out, class In = char>
class PassThroughStreamBuf : public std::basic_streambuf<char> {
  public:
    explicit PassThroughStreamBuf(std::basic_streambuf<Out>* target) : fTarget(target) {}
    ~PassThroughStreamBuf() override = default;

  protected:
    int_type overflow(int_type c) override {
        using OutTraits = std::char_traits<Out>;
        if (traits_type::eq_int_type(c, traits_type::eof())) {
            return traits_type::eof();
        }
        const Out unit = static_cast<Out>(static_cast<unsigned char>(traits_type::to_char_type(c)));
        if (OutTraits::eq_int_type(fTarget->sputc(unit), OutTraits::eof())) {
            return traits_type::eof();
        }
        return c;
    }

    std::streamsize xsputn(const char* s, std::streamsize n) override {
        return passThrough(fTarget, fBlock, s, n);
    }

    int sync() override { return fTarget->pubsync(); }

  private:
    Out fBlock[100] = {};
    std::basic_streambuf<Out>* fTarget;
};

// A narrow buffer over a caller's fixed area: text beyond the area is cut and
// the area always stays NUL-terminated.
template <class CharT = char>
struct StreamBufToMemory : public std::basic_streambuf<CharT> {
    using int_type = typename std::basic_streambuf<CharT>::int_type;
    using traits_type = typename std::basic_streambuf<CharT>::traits_type;

    StreamBufToMemory(CharT* first, CharT* last) {
        std::fill(first, last, CharT());
        this->setp(first, first == last ? first : last - 1);
    }
    ~StreamBufToMemory() override = default;

  protected:
    int_type overflow(int_type c) override {
        if (this->pbase() == this->epptr()) {
            return traits_type::eof();
        }
        return traits_type::eq_int_type(c, traits_type::to_int_type(CharT())) ? 0
                                                                              : traits_type::eof();
    }
};

}  // namespace services::io::detail

namespace services::io {

// Installed in a UTF-16 stream, drops the U+0020 blanks at the start of what
// is written and gives the stream its own buffer back at the first other
// character (at the latest when it ends). The stream's state flags survive.
template <class CharT = char16_t, class Traits = std::char_traits<CharT>>
class TrimLeadingWhiteSpaceStreamBuf : private std::basic_streambuf<CharT, Traits>,
                                       private boost::noncopyable {
    using Base = std::basic_streambuf<CharT, Traits>;

  public:
    using int_type = typename Base::int_type;
    using traits_type = Traits;

    TrimLeadingWhiteSpaceStreamBuf(std::basic_ostream<CharT, Traits>& stream, bool install)
        : fStream(&stream), fPrevious(install ? stream.rdbuf(this) : nullptr) {}
    ~TrimLeadingWhiteSpaceStreamBuf() override { restore(); }

  protected:
    int_type overflow(int_type c) override {
        if (traits_type::eq_int_type(c, traits_type::eof())) {
            return traits_type::eof();
        }
        if (traits_type::to_char_type(c) == CharT(' ')) {
            return c;
        }
        restore();
        return fPrevious->sputc(traits_type::to_char_type(c));
    }

    std::streamsize xsputn(const CharT* s, std::streamsize n) override {
        std::streamsize k = 0;
        while (k < n && s[k] == CharT(' ')) {
            ++k;
        }
        if (k == n) {
            return n;
        }
        restore();
        const std::streamsize w = fPrevious->sputn(s + k, n - k);
        return w == n - k ? w + k : w;
    }

    int sync() override { return fPrevious ? fPrevious->pubsync() : 0; }

  private:
    void restore() {
        if (fPrevious && fStream->rdbuf() != fPrevious) {
            const auto state = fStream->rdstate();
            fStream->rdbuf(fPrevious);
            fStream->setstate(state);
        }
    }

    std::basic_ostream<CharT, Traits>* fStream;
    Base* fPrevious;
};

}  // namespace services::io

namespace services::io::detail {

// The holder through which one printf-style write reaches its destination:
// a narrow buffer for that stream and, only when asked for, a narrow stream
// over it. Form 0 passes ASCII through unit by unit; form 1 (UTF-16
// destinations of text values) converts through the platform's adaptor.
template <class CharT, class In = char, int Form = 0>
class SvPrintfOstreamAdapter;

// Form 0, narrow or UTF-16 destination: the pass-through buffer.
template <class CharT>
class SvPrintfOstreamAdapter<CharT, char, 0> : private boost::noncopyable {
  public:
    explicit SvPrintfOstreamAdapter(std::basic_ostream<CharT>& stream) : fBuffer(stream.rdbuf()) {}
    std::basic_streambuf<char>& narrowBuffer() { return fBuffer; }
    std::ostream& narrowStream() {
        if (!fStream) {
            fStream.emplace(&fBuffer);
        }
        return *fStream;
    }

  private:
    PassThroughStreamBuf<CharT, char> fBuffer;
    std::optional<std::ostream> fStream;
};

template <>
class SvPrintfOstreamAdapter<char16_t, char, 1> : private boost::noncopyable {
  public:
    explicit SvPrintfOstreamAdapter(std::basic_ostream<char16_t>& stream)
        : fBuffer(makeAdaptor(stream.rdbuf())) {}
    // The stream goes first, then the converting buffer.
    ~SvPrintfOstreamAdapter() { fStream.reset(); }
    std::basic_streambuf<char>& narrowBuffer() { return *fBuffer; }
    std::ostream& narrowStream() {
        if (!fStream) {
            fStream.emplace(fBuffer.get());
        }
        return *fStream;
    }

  private:
    static boost::shared_ptr<std::basic_streambuf<char>> makeAdaptor(
        std::basic_streambuf<char16_t>* target) {
        boost::shared_ptr<std::basic_streambuf<char16_t>> unowned(
            target, [](std::basic_streambuf<char16_t>*) {});
        return foundation::core::io::make_streambuf_adaptor(unowned, "");
    }

    boost::shared_ptr<std::basic_streambuf<char>> fBuffer;
    std::optional<std::ostream> fStream;
};

}  // namespace services::io::detail
