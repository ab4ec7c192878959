#pragma once

#include <cstddef>
#include <mutex>
#include <streambuf>
#include <utility>

#include <boost/shared_ptr.hpp>

#include <fl/i18n/utf.hpp>
#include <platform/InlineMutex.hpp>

namespace host {

// UTF-16 text encoded as UTF-8 into blocks before it goes on, for standard
// output that is no terminal: the C library holds its bytes back until a
// flush anyway, and a display's thousands of short writes then each cost
// one narrowing into the block, not a pass through the C library. A flush
// passes on all but the first half of a pair still waiting for its second.
// Threads that share the sink may write at once: each write stays whole.
class BlockBuffer : public std::basic_streambuf<char16_t> {
  public:
    using Target = boost::shared_ptr<std::basic_streambuf<char>>;

    explicit BlockBuffer(Target target) : fTarget(std::move(target)) {}
    ~BlockBuffer() override {
        try {
            if (fEncoder.pending() && (room() >= kMostBytes || drain())) {
                fEncoder.finish([this](char b) { fBlock[fUsed++] = b; });
            }
            drain();
        } catch (...) {
            // The target's error cannot leave a destructor.
        }
    }

  protected:
    int_type overflow(int_type c) override {
        if (traits_type::eq_int_type(c, traits_type::eof())) {
            std::lock_guard lock(fMutex);
            return drain() ? traits_type::not_eof(c) : traits_type::eof();
        }
        const char16_t unit = traits_type::to_char_type(c);
        std::lock_guard lock(fMutex);
        return put(&unit, 1) == 1 ? c : traits_type::eof();
    }

    std::streamsize xsputn(const char16_t* s, std::streamsize n) override {
        std::lock_guard lock(fMutex);
        // Nearly every write of a display: a line of ASCII that fits, so one
        // bulk narrowing is the whole of it. Any other text is encoded again
        // from its start by put.
        const auto units = static_cast<std::size_t>(n);
        if (!fEncoder.pending() && units <= room() &&
            fl::i18n::narrow_ascii_prefix(s, units, fBlock + fUsed) == units) {
            fUsed += units;
            return n;
        }
        return put(s, n);
    }

    int sync() override {
        std::lock_guard lock(fMutex);
        return drain() && fTarget->pubsync() != -1 ? 0 : -1;
    }

  private:
    static constexpr std::size_t kBlock = 8192;  // bytes
    static constexpr std::size_t kMostBytes = fl::i18n::Utf16Encoder::kMostBytesPerUnit;

    std::size_t room() const { return kBlock - fUsed; }

    // Encodes the units into the block, passing on each block that fills;
    // returns the units taken, fewer when the target refused a block (the
    // units of this write in it among them). Out of line, so that the
    // common write in xsputn needs no frame of its own.
    [[gnu::noinline]] std::streamsize put(const char16_t* s, std::streamsize n) {
        std::streamsize taken = 0;   // units encoded
        std::streamsize passed = 0;  // units whose block went on
        for (;;) {
            const auto encoded = fEncoder.put(s + taken, static_cast<std::size_t>(n - taken),
                                              fBlock + fUsed, room());
            fUsed += encoded.bytes;
            taken += static_cast<std::streamsize>(encoded.units);
            if (taken == n) {
                return n;
            }
            if (!drain()) {
                return passed;
            }
            passed = taken;
        }
    }

    // Passes the gathered bytes on; false when the target took fewer (the
    // rest is dropped: the write that failed below has been reported there).
    bool drain() {
        const auto n = static_cast<std::streamsize>(fUsed);
        fUsed = 0;
        return n == 0 || fTarget->sputn(fBlock, n) == n;
    }

    platform::InlineMutex fMutex;
    Target fTarget;
    fl::i18n::Utf16Encoder fEncoder;  // holds the first half of a pair until its second
    std::size_t fUsed = 0;
    char fBlock[kBlock];
};

}  // namespace host
