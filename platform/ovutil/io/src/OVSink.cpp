#include <ovutil/io/OVSink.hpp>

#include <algorithm>

#include <fl/i18n/utf.hpp>

namespace ovutil::io {

namespace detail {

// The narrow buffer of a sink: converts UTF-8 into the sink's current UTF-16
// buffer as it arrives (no put area, so narrow and UTF-16 writes keep their
// order). Only an unfinished UTF-8 sequence is held back.
class NarrowToUnicodeBuffer final : public std::basic_streambuf<char> {
  public:
    explicit NarrowToUnicodeBuffer(OVSink::UnicodeBufferPtr target) : fTarget(std::move(target)) {}

    ~NarrowToUnicodeBuffer() override {
        try {
            char16_t rest[1];
            int n = 0;
            fDecoder.finish([&](char16_t u) { rest[n++] = u; });
            if (n != 0 && fTarget) {
                fTarget->sputn(rest, n);
            }
        } catch (...) {
            // The target failed; nothing can be reported from here.
        }
    }

    void setTarget(const OVSink::UnicodeBufferPtr& target) { fTarget = target; }

  protected:
    int_type overflow(int_type c) override {
        if (traits_type::eq_int_type(c, traits_type::eof())) {
            return traits_type::not_eof(c);
        }
        const char ch = traits_type::to_char_type(c);
        return xsputn(&ch, 1) == 1 ? c : traits_type::eof();
    }

    // Runs of ASCII outside a multi-byte sequence are widened in bulk; every
    // other byte goes through the decoder, which keeps a sequence split over
    // writes and turns ill-formed bytes into U+FFFD.
    std::streamsize xsputn(const char* s, std::streamsize n) override {
        if (!fTarget) {
            return n;  // a sink without a buffer discards its text
        }
        if (n == 1 && !fDecoder.pending() && static_cast<unsigned char>(*s) < 0x80) {
            const auto unit = static_cast<char16_t>(*s);
            return fTarget->sputn(&unit, 1);
        }
        constexpr std::streamsize kChunk = 256;
        char16_t out[kChunk + 1];  // a decoded byte yields at most two units
        std::streamsize used = 0;
        std::streamsize done = 0;  // bytes whose text has reached the target
        // A local decoder stays in registers; the member is brought up to date
        // whenever the target sees text (which may write here again) and at
        // the end.
        fl::i18n::Utf8Decoder decoder = fDecoder;
        auto emit = [&](char16_t u) { out[used++] = u; };
        auto deliver = [&] {
            fDecoder = decoder;
            const bool whole = fTarget->sputn(out, used) == used;
            decoder = fDecoder;
            return whole;
        };
        std::streamsize i = 0;
        while (i < n) {  // here used < kChunk
            const auto b = static_cast<unsigned char>(s[i]);
            if (!decoder.pending() && b < 0x80) {
                // A lone ASCII byte between other characters is copied as it
                // is; a longer run in bulk.
                out[used++] = static_cast<char16_t>(b);
                ++i;
                if (i < n && used < kChunk && static_cast<unsigned char>(s[i]) < 0x80) {
                    const std::streamsize room = std::min(n - i, kChunk - used);
                    const auto run = static_cast<std::streamsize>(fl::i18n::widen_ascii_prefix(
                        s + i, static_cast<std::size_t>(room), out + used));
                    i += run;
                    used += run;
                }
            } else {
                decoder.put(b, emit);
                ++i;
            }
            if (used >= kChunk) {
                if (!deliver()) {
                    return done;
                }
                used = 0;
                done = i;
            }
        }
        if (used != 0 && !deliver()) {
            return done;
        }
        fDecoder = decoder;
        return n;
    }

    int sync() override { return fTarget ? fTarget->pubsync() : 0; }

  private:
    OVSink::UnicodeBufferPtr fTarget;
    fl::i18n::Utf8Decoder fDecoder;
};

}  // namespace detail

OVSink::OVSink(const UnicodeBufferPtr& initialBuffer)
    : fInitial(initialBuffer), fCurrent(initialBuffer) {
    auto* narrow = new detail::NarrowToUnicodeBuffer(initialBuffer);
    fNarrow.reset(narrow);
    fNarrowImpl = narrow;
}

OVSink::~OVSink() = default;

void OVSink::activate() {}
void OVSink::deactivate() {}
bool OVSink::isDirty() const {
    return fDirty.load(std::memory_order_acquire);
}
void OVSink::setDirty(bool dirty) {
    fDirty.store(dirty, std::memory_order_release);
}
bool OVSink::supportsMore() const {
    return false;
}
bool OVSink::supportsHotlinks() const {
    return false;
}
bool OVSink::useDiary() const {
    return false;
}
bool OVSink::useEcho() const {
    return false;
}
bool OVSink::useLogging() const {
    return false;
}

const OVSink::NarrowBufferPtr& OVSink::getOutStreamBuffer() const {
    return fNarrow;
}
const OVSink::UnicodeBufferPtr& OVSink::getUnicodeOutStreamBuffer() const {
    return fCurrent;
}

bool OVSink::usingInitialBuffers() const {
    return fCurrent == fInitial;
}

OVSink::UnicodeBufferPtr OVSink::setUnicodeOutStreamBuffer(const UnicodeBufferPtr& buffer) {
    UnicodeBufferPtr previous = fCurrent;
    fCurrent = buffer;
    fNarrowImpl->setTarget(buffer);
    return previous;
}

OVSink::UnicodeBufferPtr OVSink::restoreInitialBuffers() {
    return setUnicodeOutStreamBuffer(fInitial);
}

}  // namespace ovutil::io
