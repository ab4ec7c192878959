#include <services/io/streams/OVStream.hpp>

#include <atomic>
#include <functional>
#include <iostream>
#include <mutex>
#include <typeinfo>

#include <boost/core/demangle.hpp>
#include <boost/make_shared.hpp>

#include <foundation/feature/Feature.hpp>
#include <foundation/log/trace.hpp>
#include <ovm/ProcessSession.hpp>
#include <ovutil/io/ActiveCmdWinSinkProxy.hpp>
#include <services/io/streams/CmdWinSinkHandle.hpp>
#include <services/io/streams/EchoEvent.hpp>
#include <ut/ut.hpp>

#include "services/common/per_machine.hpp"

namespace services::io {

namespace {

using foundation::log::basic_diagnostic_logger;

const basic_diagnostic_logger& streamLog() {
    static const basic_diagnostic_logger log("services::io::OVStream");
    return log;
}
[[maybe_unused]] const auto& kStreamLogAtLoad = streamLog();

constexpr int kDetail = foundation::log::event_detail;  // 2
constexpr int kNote = foundation::log::event_note;      // 4

std::atomic<bool> gLogAllStreams{false};

// Set while this thread forwards a write, so that text a sink itself writes
// to std::cout or std::cerr goes to the previous buffer instead of looping.
thread_local bool tForwarding = false;

class ForwardingScope {
  public:
    ForwardingScope() { tForwarding = true; }
    ~ForwardingScope() { tForwarding = false; }
    ForwardingScope(const ForwardingScope&) = delete;
    ForwardingScope& operator=(const ForwardingScope&) = delete;
};

// The buffers std::cout and std::cerr had before forwarding was installed.
std::atomic<std::streambuf*> gDefaultBuffers[2] = {nullptr, nullptr};

// Installed on std::cout (std::cerr): on the interpreter thread, while a
// virtual machine is active there, writes go to that machine's OVOut (OVErr);
// every other write goes to the buffer the standard stream had before. No put
// area: every character or block goes straight through.
class ForwardingStreamBuffer : public std::streambuf {
  public:
    ForwardingStreamBuffer(std::ostream& stream, std::function<std::ostream&()> getter)
        : fStream(&stream), fPrevious(stream.rdbuf()), fGetter(std::move(getter)) {
        fStream->rdbuf(this);
    }
    ~ForwardingStreamBuffer() override { fStream->rdbuf(fPrevious); }

    std::streambuf* previous() const { return fPrevious; }

  protected:
    int_type overflow(int_type c) override {
        if (traits_type::eq_int_type(c, traits_type::eof())) {
            return traits_type::not_eof(c);
        }
        if (std::ostream* target = forwardTarget()) {
            ForwardingScope scope;
            target->put(traits_type::to_char_type(c));
            return target->bad() ? traits_type::eof() : c;
        }
        return fPrevious ? fPrevious->sputc(traits_type::to_char_type(c)) : traits_type::eof();
    }

    std::streamsize xsputn(const char* s, std::streamsize n) override {
        if (std::ostream* target = forwardTarget()) {
            ForwardingScope scope;
            target->write(s, n);
            return target->bad() ? 0 : n;
        }
        return fPrevious ? fPrevious->sputn(s, n) : 0;
    }

    int sync() override {
        if (std::ostream* target = forwardTarget()) {
            ForwardingScope scope;
            if (target->bad()) {
                return -1;
            }
            target->flush();
            return target->bad() ? -1 : 0;
        }
        return fPrevious ? fPrevious->pubsync() : 0;
    }

  private:
    // The target stream when this write is to be forwarded, else null. Without
    // a machine on the interpreter thread there is no stream to forward to.
    std::ostream* forwardTarget() {
        if (tForwarding || !utIsSignalThread() || !services::common::hasMachine()) {
            return nullptr;
        }
        try {
            ForwardingScope scope;
            return &fGetter();
        } catch (...) {
            return nullptr;  // the write then goes where it went before
        }
    }

    std::ostream* fStream;
    std::streambuf* fPrevious;
    std::function<std::ostream&()> fGetter;
};

template <int N>
class TypedForwardingStreamBuffer final : public ForwardingStreamBuffer {
  public:
    TypedForwardingStreamBuffer()
        : ForwardingStreamBuffer(N == 0 ? std::cout : std::cerr,
                                 N == 0 ? &OVStream::OVOut : &OVStream::OVErr) {}
};

// Whether std::cout and std::cerr stay as they are: fixed at the first
// stream construction of the process from the process session then present.
bool forwardingSuppressed() {
    static const bool suppressed = [] {
        std::shared_ptr<ovm::ProcessSession> session = ovm::ProcessSession::session();
        return session && session->options().kind == 6;
    }();
    return suppressed;
}

// Makes and installs the forwarding buffer of kind N exactly once per process,
// even when the first streams of that kind are made on two threads at once.
template <int N>
void installForwarding() {
    static std::once_flag once;
    std::call_once(once, [] {
        auto& buffer = services::common::perMachine<TypedForwardingStreamBuffer<N>,
                                                    services::common::ProcessScope>();
        gDefaultBuffers[N].store(buffer.previous(), std::memory_order_release);
    });
}

std::string typeNameOf(const ovutil::io::OVSink& sink) {
    return boost::core::demangle(typeid(sink).name());
}

}  // namespace

// ---- OVStream -----------------------------------------------------------------

OVStream::OVStream()
    : std::basic_ostream<char>(nullptr),
      fSinkStack(boost::make_shared<SinkStack>()),
      fEcho(&services::common::perMachine<EchoEventSubscriber>()) {}

OVStream::~OVStream() {
    // The stream must not point at a buffer it no longer keeps alive.
    rdbuf(nullptr);
}

// Looked up on every write of the UTF-16 streams: cached per thread.
OVStream& OVStream::OVOut() {
    return services::common::perMachineCached<TypedOVStream<0>>();
}

OVStream& OVStream::OVErr() {
    return services::common::perMachineCached<TypedOVStream<1>>();
}

void OVStream::rdbufFromSink(const SinkPtr& sink) {
    if (!sink) {
        return;
    }
    boost::shared_ptr<std::basic_streambuf<char>> buffer = sink->getOutStreamBuffer();
    rdbuf(buffer.get());
    fInstalled = std::move(buffer);  // the replaced buffer may go only now
}

// After a failed push or pop: the stream writes into its top sink again (or
// nowhere), never into a sink that is not on the stack.
void OVStream::resyncBuffer() noexcept {
    try {
        if (!fSinkStack->empty() && fSinkStack->top()) {
            rdbufFromSink(fSinkStack->top());
            return;
        }
    } catch (...) {
    }
    rdbuf(nullptr);
    fInstalled.reset();
}

void OVStream::push(const SinkPtr& sink) {
    KQ_FUNCTION_TRACE(streamLog());
    if (!sink) {
        KQ_LOG(streamLog(), kNote) << "Returning early due to null sink";
        return;
    }
    KQ_LOG(streamLog(), kDetail) << " foundation::core::diag::demangle(*sink)="
                                 << typeNameOf(*sink);
    try {
        rdbufFromSink(sink);
        if (!fSinkStack->empty() && fSinkStack->top()) {
            fSinkStack->top()->deactivate();
        }
        fSinkStack->push(sink);
        sink->activate();
        updateEcho();
    } catch (...) {
        resyncBuffer();
        throw;
    }
}

void OVStream::push(const OVStream& other) {
    if (!other.fSinkStack->empty() && other.fSinkStack->top()) {
        push(other.fSinkStack->top());
    }
}

void OVStream::pop() {
    KQ_FUNCTION_TRACE(streamLog());
    if (fSinkStack->empty()) {
        KQ_LOG(streamLog(), kNote) << "Returning early due to empty stack";
        return;
    }
    SinkPtr removed = fSinkStack->top();
    fSinkStack->pop();
    try {
        if (removed) {
            removed->deactivate();
        }
        if (!fSinkStack->empty() && fSinkStack->top()) {
            const SinkPtr& top = fSinkStack->top();
            KQ_LOG(streamLog(), kDetail)
                << " foundation::core::diag::demangle(*fSinkStack->top())=" << typeNameOf(*top);
            top->activate();
            rdbufFromSink(top);
            updateEcho();
        } else {
            KQ_LOG(streamLog(), kNote) << "empty stack";
            // No sink to write into: the stream gets no buffer.
            rdbuf(nullptr);
            fInstalled.reset();
        }
    } catch (...) {
        resyncBuffer();
        throw;
    }
}

void OVStream::updateEcho() {
    const OVStream& out = OVOut();
    const bool echo =
        !out.fSinkStack->empty() && out.fSinkStack->top() && out.fSinkStack->top()->useEcho();
    if (echo) {
        fEcho->activate();
    } else {
        fEcho->deactivate();
    }
}

boost::shared_ptr<OVStream::SinkStack> OVStream::getStack() const {
    return fSinkStack;
}

const ovutil::io::OVSink::UnicodeBufferPtr* OVStream::topUnicodeBuffer() const {
    // The stack always keeps its bottom proxy; an empty one gives no target.
    if (fSinkStack->empty() || !fSinkStack->top()) {
        return nullptr;
    }
    return &fSinkStack->top()->getUnicodeOutStreamBuffer();
}

namespace {

template <class Question>
bool askTop(const boost::shared_ptr<OVStream::SinkStack>& stack, Question question) {
    return !stack->empty() && stack->top() && question(*stack->top());
}

}  // namespace

bool OVStream::needsFormattingForDisplay() const {
    return askTop(fSinkStack, [](const auto& s) { return s.needsFormattingForDisplay(); });
}
bool OVStream::supportsHotlinks() const {
    return askTop(fSinkStack, [](const auto& s) { return s.supportsHotlinks(); });
}
bool OVStream::supportsMore() const {
    return askTop(fSinkStack, [](const auto& s) { return s.supportsMore(); });
}
bool OVStream::useDiary() const {
    return askTop(fSinkStack, [](const auto& s) { return s.useDiary(); });
}
bool OVStream::useEcho() const {
    return askTop(fSinkStack, [](const auto& s) { return s.useEcho(); });
}
bool OVStream::useLogging() const {
    if (gLogAllStreams.load(std::memory_order_acquire)) {
        return true;
    }
    return askTop(fSinkStack, [](const auto& s) { return s.useLogging(); });
}

void OVStream::setDirty(bool dirty) const {
    if (!fSinkStack->empty() && fSinkStack->top()) {
        fSinkStack->top()->setDirty(dirty);
    }
}

void OVStream::setLogAllStreams(bool logAll) {
    gLogAllStreams.store(logAll, std::memory_order_release);
}

char16_t OVStream::getErrorPointer() const {
    static foundation::feature::Feature<0> webui("webui");
    if (webui) {
        return u'\u2191';
    }
    return supportsHotlinks() ? u'\u2191' : u'|';
}

std::streambuf* OVStream::getDefaultCoutStreamBuf() {
    std::streambuf* original = gDefaultBuffers[0].load(std::memory_order_acquire);
    return original ? original : std::cout.rdbuf();
}

std::streambuf* OVStream::getDefaultCerrStreamBuf() {
    std::streambuf* original = gDefaultBuffers[1].load(std::memory_order_acquire);
    return original ? original : std::cerr.rdbuf();
}

// ---- TypedOVStream --------------------------------------------------------------

template <int N>
TypedOVStream<N>::TypedOVStream() {
    if (!forwardingSuppressed()) {
        installForwarding<N>();
    }
    SinkPtr proxy = ovutil::io::ActiveCmdWinSinkProxy::getInstance(
        static_cast<ovutil::io::StreamTypeEnum>(N), {});
    fSinkStack->push(proxy);
    proxy->activate();
    rdbufFromSink(proxy);
}

template <int N>
TypedOVStream<N>::~TypedOVStream() = default;

template <int N>
void TypedOVStream<N>::rdbufFromSink(const SinkPtr& sink) {
    OVStream::rdbufFromSink(sink);
}

template class TypedOVStream<0>;
template class TypedOVStream<1>;

// ---- OVPushDefaultSink ------------------------------------------------------------

OVPushDefaultSink::OVPushDefaultSink(bool toError) {
    const bool interpreter = utIsSignalThread();
    fOutputGuard = boost::make_shared<CmdWinSinkUseInitialBuffer>(
        interpreter ? CmdWinSinkHandle::getInstanceAsCmdWin(false)
                    : boost::shared_ptr<CmdWinSink>());
    fErrorGuard = boost::make_shared<CmdWinSinkUseInitialBuffer>(
        interpreter ? CmdWinSinkHandle::getInstanceAsCmdWin(true)
                    : boost::shared_ptr<CmdWinSink>());
    if (!interpreter) {
        return;
    }
    using ovutil::io::ActiveCmdWinSinkProxy;
    OVStream::OVOut().push(ActiveCmdWinSinkProxy::getInstance(
        toError ? ovutil::io::ERROR_STREAM : ovutil::io::OUTPUT_STREAM, {}));
    try {
        OVStream::OVErr().push(ActiveCmdWinSinkProxy::getInstance(ovutil::io::ERROR_STREAM, {}));
    } catch (...) {
        // Pushes pair with pops: undo the first before the failure leaves.
        try {
            OVStream::OVOut().pop();
        } catch (...) {
        }
        throw;
    }
}

OVPushDefaultSink::~OVPushDefaultSink() {
    if (utIsSignalThread()) {
        try {
            OVStream::OVOut().pop();
        } catch (...) {
        }
        try {
            OVStream::OVErr().pop();
        } catch (...) {
        }
    }
    fErrorGuard.reset();
    fOutputGuard.reset();
}

}  // namespace services::io
