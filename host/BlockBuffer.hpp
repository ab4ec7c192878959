#pragma once

#include <cstddef>
#include <mutex>
#include <streambuf>
#include <utility>

#include <boost/shared_ptr.hpp>

namespace host {

// UTF-16 text gathered in blocks before it is encoded, for standard output
// that is no terminal: the C library holds its bytes back until a flush
// anyway, and a display's thousands of short writes then each cost a copy,
// not a pass through the encoder and the C library. A flush passes on all.
// Threads that share the sink may write at once: each write stays whole.
class BlockBuffer : public std::basic_streambuf<char16_t> {
  public:
    using Target = boost::shared_ptr<std::basic_streambuf<char16_t>>;

    explicit BlockBuffer(Target target) : fTarget(std::move(target)) { restart(); }
    ~BlockBuffer() override {
        try {
            drain();
        } catch (...) {
            // The target's error cannot leave a destructor.
        }
    }

  protected:
    int_type overflow(int_type c) override {
        std::lock_guard lock(fMutex);
        if (!drain()) {
            return traits_type::eof();
        }
        if (traits_type::eq_int_type(c, traits_type::eof())) {
            return traits_type::not_eof(c);
        }
        *pptr() = traits_type::to_char_type(c);
        pbump(1);
        return c;
    }

    std::streamsize xsputn(const char16_t* s, std::streamsize n) override {
        std::lock_guard lock(fMutex);
        if (n > epptr() - pptr()) {
            if (!drain()) {
                return 0;
            }
            if (n >= kBlock) {
                return fTarget->sputn(s, n);
            }
        }
        traits_type::copy(pptr(), s, static_cast<std::size_t>(n));
        pbump(static_cast<int>(n));
        return n;
    }

    int sync() override {
        std::lock_guard lock(fMutex);
        return drain() && fTarget->pubsync() != -1 ? 0 : -1;
    }

  private:
    static constexpr std::streamsize kBlock = 8192;

    void restart() { setp(fBlock, fBlock + kBlock); }

    // Passes the gathered text on; false when the target took less (the
    // rest is dropped: the write that failed below has been reported there).
    bool drain() {
        const std::streamsize n = pptr() - pbase();
        restart();
        return n == 0 || fTarget->sputn(fBlock, n) == n;
    }

    std::mutex fMutex;
    Target fTarget;
    char16_t fBlock[kBlock];
};

}  // namespace host
