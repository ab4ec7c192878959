#pragma once

#include <deque>
#include <ostream>
#include <stack>
#include <streambuf>

#include <boost/noncopyable.hpp>
#include <boost/shared_ptr.hpp>

#include <ovutil/io/OVSink.hpp>
#include <services/export.hpp>

class CmdWinSinkUseInitialBuffer;

namespace services::io {

class EchoEventSubscriber;

// The output (OVOut) and error (OVErr) stream of a language virtual machine:
// a narrow stream whose buffer is always the narrow buffer of the sink on top
// of the stream's own sink stack. The bottom of each stack is the platform's
// proxy of the active command-window sink of that kind. Text written to
// std::cout and std::cerr on the interpreter thread is forwarded to OVOut and
// OVErr. A machine's streams are used from its interpreter thread.
class SERVICES_API OVStream : public std::basic_ostream<char> {
  public:
    using SinkPtr = boost::shared_ptr<ovutil::io::OVSink>;
    using SinkStack = std::stack<SinkPtr, std::deque<SinkPtr>>;

    // The calling virtual machine's streams, made on first use.
    static OVStream& OVOut();
    static OVStream& OVErr();

    ~OVStream() override;

    // Makes `sink` the top: the stream writes into it until it is popped. An
    // empty sink changes nothing.
    void push(const SinkPtr& sink);
    // Pushes the other stream's top sink, when it has one.
    void push(const OVStream& other);
    // Removes the top sink; on an empty stack nothing happens.
    void pop();
    // The live stack (shared, not a copy).
    boost::shared_ptr<SinkStack> getStack() const;
    // The UTF-16 buffer of the top sink as that sink holds it, shared with
    // nobody (null without a top sink): for a lookup on every write.
    SERVICES_LOCAL const ovutil::io::OVSink::UnicodeBufferPtr* topUnicodeBuffer() const;

    // The question put to the top sink; false without one.
    bool needsFormattingForDisplay() const;
    bool supportsHotlinks() const;
    bool supportsMore() const;
    bool useDiary() const;
    bool useEcho() const;
    // True while setLogAllStreams(true) holds; otherwise as above.
    bool useLogging() const;
    // setDirty of the top sink; nothing without one.
    void setDirty(bool dirty) const;
    static void setLogAllStreams(bool logAll);

    // The character drawn under an error position: U+2191 with "webui" on or
    // a top sink that supports hyperlinks, else '|'.
    virtual char16_t getErrorPointer() const;

    // The process's standard output and error buffers as they were before
    // forwarding was installed on std::cout and std::cerr (the current ones
    // while it is not installed).
    static std::streambuf* getDefaultCoutStreamBuf();
    static std::streambuf* getDefaultCerrStreamBuf();

  protected:
    OVStream();
    // Makes the sink's narrow buffer this stream's buffer (and keeps it alive
    // while installed); nothing for an empty sink.
    virtual void rdbufFromSink(const SinkPtr& sink);

  private:
    boost::shared_ptr<SinkStack> fSinkStack;
    EchoEventSubscriber* fEcho;
    boost::shared_ptr<std::basic_streambuf<char>> fInstalled;

    void updateEcho();
    void resyncBuffer() noexcept;
    template <int N>
    friend class TypedOVStream;
};

// The stream of kind N: 0 output, 1 error.
template <int N>
class SERVICES_API TypedOVStream final : public OVStream {
    static_assert(N == 0 || N == 1);

  public:
    TypedOVStream();
    ~TypedOVStream() override;

  protected:
    void rdbufFromSink(const SinkPtr& sink) override;
};

extern template class TypedOVStream<0>;
extern template class TypedOVStream<1>;

// Puts the active command-window sinks, on their initial buffers, on top of
// OVOut and OVErr for the guard's life (on the interpreter thread only; on
// other threads it does nothing). With `toError` OVOut's text goes to the
// active error sink too.
class SERVICES_API OVPushDefaultSink : private boost::noncopyable {
  public:
    explicit OVPushDefaultSink(bool toError = false);
    ~OVPushDefaultSink();

  private:
    boost::shared_ptr<CmdWinSinkUseInitialBuffer> fOutputGuard;
    boost::shared_ptr<CmdWinSinkUseInitialBuffer> fErrorGuard;
};

}  // namespace services::io
