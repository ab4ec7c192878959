#pragma once

#include <atomic>
#include <streambuf>

#include <boost/noncopyable.hpp>
#include <boost/shared_ptr.hpp>

#include <platform/api.hpp>

// The command-window sink guards of the services library may swap a sink's
// UTF-16 buffer (global namespace, defined there).
class CmdWinSinkBufferGuard;

namespace ovutil::io {

// The kind of a stream: output or error.
enum StreamTypeEnum : int {
    OUTPUT_STREAM = 0,
    ERROR_STREAM = 1,
};

namespace detail {
class NarrowToUnicodeBuffer;
}

// A destination of command-window text. A sink is made over its initial UTF-16
// buffer; it also offers a narrow (UTF-8) buffer whose text is converted and
// written, unbuffered, into whatever UTF-16 buffer the sink currently uses, so
// narrow and UTF-16 writes keep their order. `pubsync` on either buffer flushes
// the UTF-16 buffer. A sink with an empty UTF-16 buffer discards its text.
//
// The questions (supportsMore, ...) describe how text for this sink should be
// formatted; a plain sink answers false to all of them except the abstract
// needsFormattingForDisplay.
class KQ_PLATFORM_API OVSink : private boost::noncopyable {
  public:
    using NarrowBufferPtr = boost::shared_ptr<std::basic_streambuf<char>>;
    using UnicodeBufferPtr = boost::shared_ptr<std::basic_streambuf<char16_t>>;

    explicit OVSink(const UnicodeBufferPtr& initialBuffer);

    // Called when the sink becomes, and stops being, the top of a stream's
    // sink stack. They do nothing here.
    virtual void activate();
    virtual void deactivate();
    // A flag for the owner of the sink: set when text may be waiting to be
    // shown. False at construction.
    virtual bool isDirty() const;
    virtual void setDirty(bool dirty);
    virtual bool supportsMore() const;
    virtual bool supportsHotlinks() const;
    virtual bool needsFormattingForDisplay() const = 0;
    virtual bool useDiary() const;
    virtual bool useEcho() const;
    virtual bool useLogging() const;
    virtual ~OVSink();
    virtual const NarrowBufferPtr& getOutStreamBuffer() const;
    virtual const UnicodeBufferPtr& getUnicodeOutStreamBuffer() const;

    // Whether the sink writes into the UTF-16 buffer it was made over.
    bool usingInitialBuffers() const;

  protected:
    // Makes the sink write into `buffer` until changed again; returns the
    // UTF-16 buffer it replaced.
    UnicodeBufferPtr setUnicodeOutStreamBuffer(const UnicodeBufferPtr& buffer);
    // Puts the initial UTF-16 buffer back; returns the one it replaced.
    UnicodeBufferPtr restoreInitialBuffers();

  private:
    friend class ::CmdWinSinkBufferGuard;

    UnicodeBufferPtr fInitial;
    UnicodeBufferPtr fCurrent;
    NarrowBufferPtr fNarrow;
    detail::NarrowToUnicodeBuffer* fNarrowImpl;  // the object fNarrow owns
    std::atomic<bool> fDirty{false};
};

}  // namespace ovutil::io
