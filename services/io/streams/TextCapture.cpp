#include <services/io/streams/TextCapture.hpp>

#include <exception>
#include <memory>
#include <string>
#include <streambuf>

#include <boost/make_shared.hpp>

#include <foundation/log/diagnostic_logger.hpp>
#include <ovutil/cmddistributor/RunOptions.hpp>
#include <ovutil/io/SinkTraits.hpp>
#include <services/io/streams/OVStream.hpp>

namespace services::io {

namespace {

using ovutil::io::StreamTypeEnum;

// Appends what reaches it to the shared capture list, joining consecutive
// writes of the same kind into one entry.
class CaptureTextBuf final : public std::basic_streambuf<char16_t> {
  public:
    CaptureTextBuf(StreamTypeEnum kind, std::shared_ptr<CapturedText> list,
                   CaptureFlushCallback flush)
        : fKind(kind), fList(std::move(list)), fFlush(std::move(flush)) {}

  protected:
    std::streamsize xsputn(const char16_t* s, std::streamsize n) override {
        if (!fList->empty() && fList->back().first == fKind) {
            fList->back().second.append(s, static_cast<std::size_t>(n));
        } else {
            fList->emplace_back(fKind, std::u16string(s, static_cast<std::size_t>(n)));
        }
        return n;
    }

    int_type overflow(int_type c) override {
        if (traits_type::eq_int_type(c, traits_type::eof())) {
            return c;
        }
        const char_type ch = traits_type::to_char_type(c);
        return xsputn(&ch, 1) < 0 ? traits_type::eof() : c;
    }

    int sync() override {
        if (fFlush) {
            fFlush(*fList, fKind);
        }
        return 0;
    }

  private:
    StreamTypeEnum fKind;
    std::shared_ptr<CapturedText> fList;
    CaptureFlushCallback fFlush;
};

ovutil::io::SinkTraits topTraits(const OVStream& stream) {
    const auto stack = stream.getStack();
    return ovutil::io::SinkTraits(stack && !stack->empty() ? stack->top() : OVStream::SinkPtr());
}

const foundation::log::basic_diagnostic_logger& captureLog() {
    static const foundation::log::basic_diagnostic_logger* const log =
        new foundation::log::basic_diagnostic_logger("services::io::TextCapture");
    return *log;
}

// Pushes a sink for its life; at its end flushes the stream and pops it. The
// end runs in a destructor, maybe while an exception of the captured code
// passes: what a sink throws there is kept in the diagnostic log, and the
// sink is popped all the same.
class PushGuard {
  public:
    PushGuard(OVStream& stream, const OVStream::SinkPtr& sink, const char* name)
        : fStream(stream), fName(name) {
        fStream.push(sink);
    }
    ~PushGuard() {
        try {
            fStream.flush();
        } catch (...) {
            logFailure("flushing");
        }
        try {
            fStream.pop();  // the sink is off the stack even when this throws
        } catch (...) {
            logFailure("restoring");
        }
    }
    PushGuard(const PushGuard&) = delete;
    PushGuard& operator=(const PushGuard&) = delete;

  private:
    void logFailure(const char* what) const noexcept {
        try {
            std::string reason = "unknown error";
            try {
                throw;
            } catch (const std::exception& e) {
                reason = e.what();
            } catch (...) {
            }
            KQ_LOG(captureLog(), foundation::log::event_error)
                << what << " the " << fName << " stream at the end of a capture failed: " << reason;
        } catch (...) {
            // Nothing more to do without a log.
        }
    }

    OVStream& fStream;
    const char* fName;
};

}  // namespace

CapturedText captureTextOf(const std::function<void()>& code) {
    return captureTextOf(code, CaptureFlushCallback());
}

CapturedText captureTextOf(const std::function<void()>& code, CaptureFlushCallback flush) {
    auto list = std::make_shared<CapturedText>();
    if (code) {
        OVStream& out = OVStream::OVOut();
        OVStream& err = OVStream::OVErr();
        const ovutil::io::SinkTraits outTraits = topTraits(out);
        const ovutil::io::SinkTraits errTraits = topTraits(err);
        auto outSink = cmddistributor::RunOptions::createSink(
            boost::make_shared<CaptureTextBuf>(ovutil::io::OUTPUT_STREAM, list, flush), outTraits);
        auto errSink = cmddistributor::RunOptions::createSink(
            boost::make_shared<CaptureTextBuf>(ovutil::io::ERROR_STREAM, list, flush), errTraits);
        PushGuard outGuard(out, outSink, "output");
        PushGuard errGuard(err, errSink, "error");
        code();
    }
    CapturedText result = std::move(*list);
    list->clear();
    return result;
}

}  // namespace services::io
