/*
 * Implements an output sink that accepts narrow UTF-8 and UTF-16 text and sends both to one
 * current UTF-16 buffer. Narrow writes pass through a converting stream buffer that shares that
 * target, so swapping the buffer must go through setUnicodeOutStreamBuffer, which updates both.
 * The initial buffer is remembered so that it can be restored later. The capability queries answer
 * false here.
 */
#include <ovutil/io/OVSink.hpp>

#include "utf.hpp"

namespace ovutil::io {

namespace detail {

// The narrow buffer of a sink: converts UTF-8 into the sink's current UTF-16
// buffer as it arrives (no put area, so narrow and UTF-16 writes keep their
// order). Only an unfinished UTF-8 sequence is held back.
class NarrowToUnicodeBuffer final : public std::basic_streambuf<char> {
  public:
    explicit NarrowToUnicodeBuffer(OVSink::UnicodeBufferPtr target) : fTarget(std::move(target)) {}

    // Flushes a sequence left unfinished at the end. The one-element array requires that finish
    // emits at most one unit. Exceptions are swallowed because one leaving a destructor would
    // terminate the program.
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

    // The decoder keeps its state, so a character begun before the swap comes out whole in the new
    // buffer.
    void setTarget(const OVSink::UnicodeBufferPtr& target) { fTarget = target; }

  protected:
    int_type overflow(int_type c) override {
        if (traits_type::eq_int_type(c, traits_type::eof())) {
            return traits_type::not_eof(c);
        }
        const char ch = traits_type::to_char_type(c);
        return xsputn(&ch, 1) == 1 ? c : traits_type::eof();
    }

    std::streamsize xsputn(const char* s, std::streamsize n) override {
        if (!fTarget) {
            return n;  // a sink without a buffer discards its text
        }
        constexpr std::streamsize kChunk = 256;
        // One byte can complete a surrogate pair: with 255 units waiting, two more make 257, which
        // the extra slot holds.
        char16_t out[kChunk + 1];
        std::streamsize used = 0;
        std::streamsize done = 0;  // bytes whose text has reached the target
        bool failed = false;
        auto emit = [&](char16_t u) { out[used++] = u; };
        for (std::streamsize i = 0; i < n; ++i) {
            fDecoder.put(static_cast<unsigned char>(s[i]), emit);
            if (used >= kChunk) {
                if (fTarget->sputn(out, used) != used) {
                    failed = true;
                    break;
                }
                used = 0;
                done = i + 1;
            }
        }
        if (!failed && used != 0 && fTarget->sputn(out, used) != used) {
            failed = true;
        }
        // After a failure the count ends at the last full flush: of 300 ASCII bytes, 256 go out in
        // the loop, and if the remaining 44 fail the result is 256.
        return failed ? done : n;
    }

    int sync() override { return fTarget ? fTarget->pubsync() : 0; }

  private:
    OVSink::UnicodeBufferPtr fTarget;
    Utf8Decoder fDecoder;
};

}  // namespace detail

OVSink::OVSink(const UnicodeBufferPtr& initialBuffer)
    : fInitial(initialBuffer), fCurrent(initialBuffer) {
    // fNarrow owns the object; fNarrowImpl is a second pointer to it with the concrete type,
    // needed to call setTarget.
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
// Returns a reference to the member, so a later swap shows through it; copy the pointer to keep
// the present buffer.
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
