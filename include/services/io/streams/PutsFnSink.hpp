#pragma once

#include <boost/function.hpp>
#include <boost/noncopyable.hpp>
#include <boost/scoped_ptr.hpp>
#include <boost/shared_ptr.hpp>
#include <boost/thread/once.hpp>

#include <services/export.hpp>
#include <services/io/streams/CmdWinSink.hpp>
#include <services/io/streams/CmdWinSinkHandle.hpp>
#include <services/io/streams/PutsFnStreamBuffer.hpp>

namespace services::io {

// Holds the print-callback buffer of a PutsFnSink, so that it exists before
// the sink's command-window part is built over it.
class SERVICES_API PutsFnSinkBase {
  public:
    PutsFnSinkBase(const PutsFnSinkBase& other);
    PutsFnSinkBase(PutsFnSinkBase&& other) noexcept;
    PutsFnSinkBase& operator=(const PutsFnSinkBase& other);
    PutsFnSinkBase& operator=(PutsFnSinkBase&& other) noexcept;
    ~PutsFnSinkBase();

  protected:
    explicit PutsFnSinkBase(const boost::shared_ptr<PutsFnStreamBuffer>& buffer);

    boost::shared_ptr<PutsFnStreamBuffer> fPutsBuffer;
};

// A command-window sink that hands its text, as UTF-8, to a host print
// function: at every flush with text pending, and whenever the 8090
// characters of the buffer are full and one more arrives (then 8091 at once).
// It never asks for input.
class SERVICES_API PutsFnSink : private PutsFnSinkBase, public CmdWinSink {
  public:
    using PutsFunction = PutsFnStreamBuffer::PutsFunction;

    // Text is discarded until a function is set.
    PutsFnSink();
    explicit PutsFnSink(const PutsFunction& fn);
    ~PutsFnSink() override;

    // Later hand-overs, including of text already pending, go to `fn`. Not
    // to be called while another thread writes to or flushes the sink.
    void set_function(const PutsFunction& fn);

  protected:
    bool isInputRequestNecessary() override;  // false
    void requestInput() override;             // nothing
};

// The process-wide factory of two print sinks, one for output and one for
// errors, whose print functions the host sets. Both discard text until then.
// The process owns it; a host installs it with a non-owning pointer:
//     CmdWinSinkHandle::setFactory(std::shared_ptr<CmdWinSinkFactory>(
//         &DefaultPrintHandlerSinkFactory::instance(), [](CmdWinSinkFactory*) {}));
class SERVICES_API DefaultPrintHandlerSinkFactory : public CmdWinSinkFactory,
                                                    private boost::noncopyable {
  public:
    // The process's factory, made on first use.
    static DefaultPrintHandlerSinkFactory& instance();

    ~DefaultPrintHandlerSinkFactory() override;

    // The error sink when `isError`, else the print sink; the same objects on
    // every call.
    boost::shared_ptr<CmdWinSink> getCmdWinSink(bool isError) const override;
    void setPrintHandler(const PutsFnSink::PutsFunction& fn);
    void setErrorHandler(const PutsFnSink::PutsFunction& fn);

  private:
    DefaultPrintHandlerSinkFactory();
    static void init_instance();

    boost::shared_ptr<PutsFnSink> fPrintSink;
    boost::shared_ptr<PutsFnSink> fErrorSink;

    static boost::once_flag fOnce;
    static boost::scoped_ptr<DefaultPrintHandlerSinkFactory> fInstance;
};

}  // namespace services::io
