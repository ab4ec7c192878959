/*
 * Runs a callable while the output and error streams write into a list of kind and text entries,
 * then returns that list. Each stream gets its own sink, but both sinks append to one shared list,
 * so entries stand in the order in which text reached them. The sinks are pushed before the call
 * and popped after it, also when the callable throws. An optional callback is given the list at
 * each sync.
 */
#include <services/io/TextCapture.hpp>

#include <memory>
#include <streambuf>

#include <boost/make_shared.hpp>

#include <ovutil/cmddistributor/RunOptions.hpp>
#include <ovutil/io/SinkTraits.hpp>
#include <services/io/OVStream.hpp>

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
        // Only the last entry can grow: output "a", output "b", error "c", output "d" become three
        // entries, "ab", "c" and "d".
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
    // A missing or empty stack has no top to read, so the traits are then built from a null sink.
    const auto stack = stream.getStack();
    return ovutil::io::SinkTraits(stack && !stack->empty() ? stack->top() : OVStream::SinkPtr());
}

// Pushes a sink for its life; at its end flushes the stream and pops it.
class PushGuard {
  public:
    PushGuard(OVStream& stream, const OVStream::SinkPtr& sink) : fStream(stream) {
        fStream.push(sink);
    }
    // Must not throw: a failure here ends the process.
    ~PushGuard() {
        fStream.flush();
        fStream.pop();
    }
    PushGuard(const PushGuard&) = delete;
    PushGuard& operator=(const PushGuard&) = delete;

  private:
    OVStream& fStream;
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
        // Both traits are read before either push, so they describe the sinks in place before the
        // capture.
        const ovutil::io::SinkTraits outTraits = topTraits(out);
        const ovutil::io::SinkTraits errTraits = topTraits(err);
        auto outSink = cmddistributor::RunOptions::createSink(
            boost::make_shared<CaptureTextBuf>(ovutil::io::OUTPUT_STREAM, list, flush), outTraits);
        auto errSink = cmddistributor::RunOptions::createSink(
            boost::make_shared<CaptureTextBuf>(ovutil::io::ERROR_STREAM, list, flush), errTraits);
        // The guards end in reverse order, and before the list is taken below, so what their
        // flushes deliver still counts.
        PushGuard outGuard(out, outSink);
        PushGuard errGuard(err, errSink);
        code();
    }
    // The buffers share ownership of the list, so its content is moved out rather than the list
    // itself.
    CapturedText result = std::move(*list);
    list->clear();
    return result;
}

}  // namespace services::io
