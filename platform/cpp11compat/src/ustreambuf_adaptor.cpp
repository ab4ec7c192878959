/*
 * Converts text between UTF-8 and UTF-16 as it is written, by wrapping one stream buffer in
 * another of the opposite character type. Two factory functions check their arguments and return
 * the adaptor, which shares ownership of its target. Characters written one at a time arrive
 * through overflow, blocks through xsputn, and both end in convert, which fills a stack chunk and
 * hands it to pass. The only text kept between calls is an unfinished character, so it may be
 * split over several writes. It is settled when the adaptor is destroyed, not when it is flushed.
 * Reading is not overridden, so it yields end of file.
 */
#include <foundation/core/io/ustreambuf_adaptor.hpp>

#include <stdexcept>

#include <boost/make_shared.hpp>

#include <fl/i18n/utf.hpp>

namespace foundation::core::io {

namespace {

// Folds ASCII letters only, so the result does not depend on the locale: "UTF-8" and "Utf8" match,
// "utf_8" does not. An empty name selects UTF-8 too.
bool isUtf8Name(const std::string& name) {
    std::string folded;
    for (char c : name) {
        folded.push_back(c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c);
    }
    return folded.empty() || folded == "utf-8" || folded == "utf8";
}

// UTF-16 in, UTF-8 out, without a put area: every write is converted and
// passed on at once, through a small chunk on the stack.
class Utf16ToUtf8StreamBuf : public std::basic_streambuf<char16_t> {
  public:
    explicit Utf16ToUtf8StreamBuf(boost::shared_ptr<std::basic_streambuf<char>> narrow)
        : fNarrow(std::move(narrow)) {}

    ~Utf16ToUtf8StreamBuf() override {
        // A first half still held here can get no second, so the encoder is finished and whatever
        // bytes that gives go out last.
        if (fEncoder.pending()) {
            try {
                char bytes[4];
                std::size_t used = 0;
                fEncoder.finish([&](char b) { bytes[used++] = b; });
                fNarrow->sputn(bytes, static_cast<std::streamsize>(used));
            } catch (...) {
                // The narrow buffer's error cannot leave a destructor.
            }
        }
    }

  protected:
    int_type overflow(int_type c) override {
        // An eof argument carries no character to write; not_eof reports success, since eof would
        // mean failure.
        if (traits_type::eq_int_type(c, traits_type::eof())) {
            return traits_type::not_eof(c);
        }
        const char16_t unit = traits_type::to_char_type(c);
        return convert(&unit, 1) == 1 ? c : traits_type::eof();
    }

    std::streamsize xsputn(const char16_t* s, std::streamsize n) override { return convert(s, n); }

    int sync() override { return fNarrow->pubsync() == -1 ? -1 : 0; }

  private:
    // Converts n units and writes the bytes; returns the units taken, fewer
    // than n when the narrow buffer refused bytes.
    std::streamsize convert(const char16_t* s, std::streamsize n) {
        char chunk[1024];
        std::streamsize taken = 0;  // units whose bytes were passed on
        while (taken < n) {
            // One call may take fewer units than offered because the chunk is limited, so the loop
            // resumes at s + taken.
            const auto encoded =
                fEncoder.put(s + taken, static_cast<std::size_t>(n - taken), chunk, sizeof chunk);
            if (!pass(chunk, encoded.bytes)) {
                return taken;
            }
            taken += static_cast<std::streamsize>(encoded.units);
        }
        return n;
    }

    bool pass(const char* bytes, std::size_t size) {
        const auto length = static_cast<std::streamsize>(size);
        // Nothing to write counts as success: a unit the encoder merely holds back yields no bytes
        // yet is still taken.
        return size == 0 || fNarrow->sputn(bytes, length) == length;
    }

    boost::shared_ptr<std::basic_streambuf<char>> fNarrow;
    fl::i18n::Utf16Encoder fEncoder;  // holds the first half of a pair until its second
};

// UTF-8 in, UTF-16 out, without a put area; keeps the bytes of an incomplete
// sequence until the rest arrives.
class Utf8ToUtf16StreamBuf : public std::basic_streambuf<char> {
  public:
    explicit Utf8ToUtf16StreamBuf(boost::shared_ptr<std::basic_streambuf<char16_t>> wide)
        : fWide(std::move(wide)) {}

    ~Utf8ToUtf16StreamBuf() override {
        // However many continuation bytes are missing, the cut-off sequence becomes a single
        // U+FFFD.
        if (fNeed != 0) {
            try {
                const char16_t bad = 0xFFFD;
                fWide->sputn(&bad, 1);
            } catch (...) {
                // The wide buffer's error cannot leave a destructor.
            }
        }
    }

  protected:
    int_type overflow(int_type c) override {
        if (traits_type::eq_int_type(c, traits_type::eof())) {
            return traits_type::not_eof(c);
        }
        const char byte = traits_type::to_char_type(c);
        return convert(&byte, 1) == 1 ? c : traits_type::eof();
    }

    std::streamsize xsputn(const char* s, std::streamsize n) override { return convert(s, n); }

    // Passes the flush on only; an incomplete sequence stays in fCode and fNeed, so a flush in
    // mid-character does not break it.
    int sync() override { return fWide->pubsync() == -1 ? -1 : 0; }

  private:
    std::streamsize convert(const char* s, std::streamsize n) {
        constexpr std::size_t kChunk = 512;
        char16_t chunk[kChunk];
        std::size_t used = 0;
        std::streamsize taken = 0;
        for (std::streamsize i = 0; i < n; ++i) {
            // One byte adds at most two units: a surrogate pair, or U+FFFD for a broken sequence
            // followed by the byte's own unit. The chunk is therefore passed on once fewer than
            // two places are free.
            if (used + 2 > kChunk) {
                if (!pass(chunk, used)) {
                    return taken;
                }
                used = 0;
                taken = i;
            }
            const auto b = static_cast<unsigned char>(s[i]);
            if (fNeed != 0) {
                if ((b & 0xC0) == 0x80) {
                    // Each continuation byte appends six bits: C3 A9 starts with 3, then (3 << 6)
                    // | 0x29 gives U+00E9.
                    fCode = (fCode << 6) | (b & 0x3F);
                    if (--fNeed == 0) {
                        used += emit(fCode, chunk + used);
                    }
                    continue;
                }
                // The sequence was interrupted. It yields one U+FFFD, and the current byte is then
                // read as a new start: E2 82 41 gives U+FFFD and 'A'.
                fNeed = 0;
                chunk[used++] = 0xFFFD;
            }
            if (b < 0x80) {
                chunk[used++] = b;
            } else if ((b & 0xE0) == 0xC0) {
                fCode = b & 0x1F;
                fNeed = 1;
            } else if ((b & 0xF0) == 0xE0) {
                fCode = b & 0x0F;
                fNeed = 2;
            } else if ((b & 0xF8) == 0xF0) {
                fCode = b & 0x07;
                fNeed = 3;
            } else {
                // A continuation byte with no sequence open, or a byte from F8 up, cannot start a
                // character.
                chunk[used++] = 0xFFFD;
            }
        }
        return pass(chunk, used) ? n : taken;
    }

    static std::size_t emit(char32_t cp, char16_t* out) {
        // The lead byte tests let such values through: ED A0 80 decodes to D800, and leads F5 to
        // F7 go past U+10FFFF.
        if (cp >= 0x110000 || (cp >= 0xD800 && cp <= 0xDFFF)) {
            out[0] = 0xFFFD;
            return 1;
        }
        if (cp < 0x10000) {
            out[0] = static_cast<char16_t>(cp);
            return 1;
        }
        // For U+1F600 the remainder is 0xF600; its upper ten bits, 0x3D, give D83D and its lower
        // ten, 0x200, give DE00.
        cp -= 0x10000;
        out[0] = static_cast<char16_t>(0xD800 + (cp >> 10));
        out[1] = static_cast<char16_t>(0xDC00 + (cp & 0x3FF));
        return 2;
    }

    bool pass(const char16_t* units, std::size_t size) {
        const auto length = static_cast<std::streamsize>(size);
        return size == 0 || fWide->sputn(units, length) == length;
    }

    boost::shared_ptr<std::basic_streambuf<char16_t>> fWide;
    char32_t fCode = 0;
    int fNeed = 0;  // continuation bytes still to come
};

}  // namespace

boost::shared_ptr<std::basic_streambuf<char>> make_streambuf_adaptor(
    const boost::shared_ptr<std::basic_streambuf<char16_t>>& wide, const std::string& encoding) {
    if (!wide) {
        throw std::invalid_argument("make_streambuf_adaptor: no UTF-16 stream buffer");
    }
    if (!isUtf8Name(encoding)) {
        throw std::invalid_argument("make_streambuf_adaptor: unsupported encoding \"" + encoding +
                                    "\"");
    }
    return boost::make_shared<Utf8ToUtf16StreamBuf>(wide);
}

boost::shared_ptr<std::basic_streambuf<char16_t>> make_ustreambuf_adaptor(
    const boost::shared_ptr<std::basic_streambuf<char>>& narrow, const std::string& encoding) {
    if (!narrow) {
        throw std::invalid_argument("make_ustreambuf_adaptor: no narrow stream buffer");
    }
    if (!isUtf8Name(encoding)) {
        throw std::invalid_argument("make_ustreambuf_adaptor: unsupported encoding \"" + encoding +
                                    "\"");
    }
    return boost::make_shared<Utf16ToUtf8StreamBuf>(narrow);
}

}  // namespace foundation::core::io
