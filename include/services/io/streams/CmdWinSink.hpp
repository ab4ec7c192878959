#pragma once

#include <cstdint>
#include <streambuf>

#include <boost/function.hpp>
#include <boost/noncopyable.hpp>
#include <boost/shared_ptr.hpp>

#include <ovutil/io/OVSink.hpp>
#include <ovutil/prompt/InputRequester.hpp>
#include <services/export.hpp>

// The sink type of the command window: a platform sink that also takes the
// command window's input-side notifications and answers the sink questions
// for command-window use. While it writes into a buffer other than its initial
// one (under a buffer guard) it takes no part in the diary, and in logging
// only when forced.
class SERVICES_API CmdWinSink : public ovutil::io::OVSink {
  public:
    explicit CmdWinSink(const boost::shared_ptr<std::basic_streambuf<char16_t>>& buffer);

    bool supportsMore() const override;               // true
    bool supportsHotlinks() const override;           // false
    bool needsFormattingForDisplay() const override;  // true
    bool useDiary() const override;                   // usingInitialBuffers()
    bool useEcho() const override;                    // true
    bool useLogging() const override;                 // usingInitialBuffers(), or else forced
    ~CmdWinSink() override;

    // Ctrl-C was handled: a line end is written into the narrow buffer, which
    // is synced, and the sink is marked dirty.
    virtual void ctrlCProcessed();
    // Clear screen and cursor home; nothing here.
    virtual void doClc();
    virtual void doHome();
    // Input is wanted: requestInput() when isInputRequestNecessary().
    virtual void inputRequested();
    // A single key is wanted; nothing here.
    virtual void keyStrokeRequested(const ovutil::prompt::InputRequester& requester) const;

    // Sets the force-logging flag; returns its previous value.
    bool setForceLogging(bool force);

  protected:
    virtual bool isInputRequestNecessary() = 0;
    virtual void requestInput() = 0;
    void invariants() const;

  private:
    std::int32_t fReserved = -1;  // kept for the platform; nothing here reads it
    bool fForceLogging = false;
};

// Points a command-window sink at another UTF-16 buffer for the guard's life:
// at construction it runs the buffer action on the sink and keeps what the
// action returns; at its end it gives that buffer back to the sink. Guards on
// one sink nest when they end in the reverse order of their making. With an
// empty sink or an empty action a guard does nothing at either end.
class SERVICES_API CmdWinSinkBufferGuard : private boost::noncopyable {
  public:
    using UnicodeBufferPtr = boost::shared_ptr<std::basic_streambuf<char16_t>>;
    using BufferAction = boost::function1<UnicodeBufferPtr, CmdWinSink*>;

    CmdWinSinkBufferGuard(const boost::shared_ptr<CmdWinSink>& sink, const BufferAction& action);
    virtual ~CmdWinSinkBufferGuard();

  protected:
    // The sink's protected buffer operations, for the actions of derived guards.
    static UnicodeBufferPtr setUnicodeOutStreamBufferOf(CmdWinSink* sink,
                                                        const UnicodeBufferPtr& buffer);
    static UnicodeBufferPtr restoreInitialBuffersOf(CmdWinSink* sink);

  private:
    static void restore_buffer(const boost::shared_ptr<CmdWinSink>& sink,
                               const UnicodeBufferPtr& buffer);

    UnicodeBufferPtr fOriginal;  // the sink's buffer at construction, kept alive
    boost::shared_ptr<CmdWinSink> fSink;
    UnicodeBufferPtr fRestore;
    bool fActionRan = false;
};

// Makes the sink write into `buffer` for the guard's life.
class SERVICES_API CmdWinSinkUseAlternateBuffer : public CmdWinSinkBufferGuard {
  public:
    CmdWinSinkUseAlternateBuffer(const boost::shared_ptr<CmdWinSink>& sink,
                                 const boost::shared_ptr<std::basic_streambuf<char16_t>>& buffer);
    ~CmdWinSinkUseAlternateBuffer() override;
};
