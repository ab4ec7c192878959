#include "host/console_sink.hpp"

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <streambuf>

#include <unistd.h>

#include <boost/make_shared.hpp>

#include <foundation/core/io/ustreambuf_adaptor.hpp>
#include <ovutil/io/OVSink.hpp>
#include <services/io/streams/CmdWinSinkHandle.hpp>
#include <services/io/streams/NoInputSinkAdapter.hpp>
#include <services/io/streams/OVStream.hpp>

#include "host/BlockBuffer.hpp"

namespace host {

namespace {

// The first reason a write to standard output failed (0 while none did).
std::atomic<int> gOutputError{0};
// The same for standard error, where it cannot be said: the status says it.
std::atomic<int> gErrorOutputError{0};

// Passes bytes on to a stream buffer and notes the first write or flush of
// it that fails, with the system's reason.
class CheckedBuffer : public std::streambuf {
  public:
    CheckedBuffer(std::streambuf* target, std::atomic<int>* failure)
        : fTarget(target), fFailure(failure) {}

  protected:
    int_type overflow(int_type c) override {
        if (traits_type::eq_int_type(c, traits_type::eof())) {
            return traits_type::not_eof(c);
        }
        errno = 0;
        if (traits_type::eq_int_type(fTarget->sputc(traits_type::to_char_type(c)),
                                     traits_type::eof())) {
            fail();
            return traits_type::eof();
        }
        return c;
    }
    std::streamsize xsputn(const char* s, std::streamsize n) override {
        errno = 0;
        const std::streamsize written = fTarget->sputn(s, n);
        if (written != n) {
            fail();
        }
        return written;
    }
    int sync() override {
        errno = 0;
        if (fTarget->pubsync() != 0) {
            fail();
            return -1;
        }
        return 0;
    }

  private:
    void fail() {
        if (fFailure != nullptr) {
            int none = 0;
            fFailure->compare_exchange_strong(none, errno != 0 ? errno : EIO);
        }
    }

    std::streambuf* fTarget;
    std::atomic<int>* fFailure;
};

// Text for a console: UTF-16 converted to UTF-8 into one of the process's
// original standard stream buffers (not std::cout's current one, which the
// library forwards into the sinks on the interpreter thread).
class ConsoleSink : public ovutil::io::OVSink {
  public:
    ConsoleSink(std::streambuf* target, std::atomic<int>* failure, bool blocks)
        : OVSink(unicodeBuffer(target, failure, blocks)) {}

    // A console shows text as it is written: no paging or hyperlinks. What
    // it shows is the session: the diary and the log record it.
    bool needsFormattingForDisplay() const override { return true; }
    bool useDiary() const override { return true; }
    bool useLogging() const override { return true; }

  private:
    static UnicodeBufferPtr unicodeBuffer(std::streambuf* target, std::atomic<int>* failure,
                                          bool blocks) {
        auto checked = boost::make_shared<CheckedBuffer>(target, failure);
        if (blocks) {
            return boost::make_shared<BlockBuffer>(std::move(checked));
        }
        return foundation::core::io::make_ustreambuf_adaptor(checked, "UTF-8");
    }
};

// The standard output sink's block buffer, while there is one: it is
// emptied before the host checks its output.
std::basic_streambuf<char16_t>* gOutputBlocks = nullptr;

}  // namespace

void bufferConsoleOutput() {
    // Given by the host: the C library takes no size for a buffer it makes
    // itself. Static, so it outlives every write, the one at exit too.
    static char buffer[std::size_t{1} << 16];
    if (!isatty(STDOUT_FILENO)) {
        std::setvbuf(stdout, buffer, _IOFBF, sizeof buffer);
    }
}

void flushConsoleOutput() {
    if (gOutputBlocks != nullptr) {
        gOutputBlocks->pubsync();
    }
}

int consoleOutputError() {
    return gOutputError.load();
}

int consoleErrorOutputError() {
    return gErrorOutputError.load();
}

void installConsoleSinks() {
    using services::io::OVStream;
    const bool blocks = !isatty(STDOUT_FILENO);
    auto out = boost::make_shared<ConsoleSink>(OVStream::getDefaultCoutStreamBuf(), &gOutputError,
                                               blocks);
    auto err = boost::make_shared<ConsoleSink>(OVStream::getDefaultCerrStreamBuf(),
                                               &gErrorOutputError, false);
    gOutputBlocks = blocks ? out->getUnicodeOutStreamBuffer().get() : nullptr;
    services::io::CmdWinSinkHandle::setFactory(
        boost::make_shared<services::io::NoInputSinkAdapter>(out),
        boost::make_shared<services::io::NoInputSinkAdapter>(err));
}

}  // namespace host
