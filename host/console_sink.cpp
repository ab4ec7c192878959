#include "host/console_sink.hpp"

#include <boost/make_shared.hpp>

#include <foundation/core/io/ustreambuf_adaptor.hpp>
#include <ovutil/io/OVSink.hpp>
#include <services/io/streams/CmdWinSinkHandle.hpp>
#include <services/io/streams/NoInputSinkAdapter.hpp>
#include <services/io/streams/OVStream.hpp>

namespace host {

namespace {

// Text for a console: UTF-16 converted to UTF-8 into one of the process's
// original standard stream buffers (not std::cout's current one, which the
// library forwards into the sinks on the interpreter thread).
class ConsoleSink : public ovutil::io::OVSink {
  public:
    explicit ConsoleSink(std::streambuf* target)
        : OVSink(foundation::core::io::make_ustreambuf_adaptor(
              boost::shared_ptr<std::streambuf>(target, [](std::streambuf*) {}), "UTF-8")) {}

    // A console shows text as it is written: no paging or hyperlinks. What
    // it shows is the session: the diary and the log record it.
    bool needsFormattingForDisplay() const override { return true; }
    bool useDiary() const override { return true; }
    bool useLogging() const override { return true; }
};

}  // namespace

void installConsoleSinks() {
    using services::io::OVStream;
    auto out = boost::make_shared<ConsoleSink>(OVStream::getDefaultCoutStreamBuf());
    auto err = boost::make_shared<ConsoleSink>(OVStream::getDefaultCerrStreamBuf());
    services::io::CmdWinSinkHandle::setFactory(
        boost::make_shared<services::io::NoInputSinkAdapter>(out),
        boost::make_shared<services::io::NoInputSinkAdapter>(err));
}

}  // namespace host
