/*
 * Routes command-window text through an adaptor into a print buffer, which passes it to a
 * replaceable function. One factory, created on first use, holds two such sinks, for output and
 * errors. Setting a handler swaps the function inside the existing sink, so holders of that sink
 * get the new handler too.
 */
#include <services/io/streams/PutsFnSink.hpp>

#include <boost/make_shared.hpp>

#include <foundation/core/io/ustreambuf_adaptor.hpp>

namespace services::io {

namespace {

// Fills the place until a real function is set: the print buffer throws bad_function_call when it
// has text but no function.
int discard(const char*) {
    return 0;
}

}  // namespace

PutsFnSinkBase::PutsFnSinkBase(const boost::shared_ptr<PutsFnStreamBuffer>& buffer)
    : fPutsBuffer(buffer) {}
PutsFnSinkBase::PutsFnSinkBase(const PutsFnSinkBase& other) = default;
PutsFnSinkBase::PutsFnSinkBase(PutsFnSinkBase&& other) noexcept = default;
PutsFnSinkBase& PutsFnSinkBase::operator=(const PutsFnSinkBase& other) = default;
PutsFnSinkBase& PutsFnSinkBase::operator=(PutsFnSinkBase&& other) noexcept = default;
PutsFnSinkBase::~PutsFnSinkBase() = default;

// The adaptor is made over fPutsBuffer, so PutsFnSinkBase has to be initialized before CmdWinSink.
PutsFnSink::PutsFnSink()
    : PutsFnSinkBase(boost::make_shared<PutsFnStreamBuffer>(&discard)),
      CmdWinSink(foundation::core::io::make_ustreambuf_adaptor(fPutsBuffer, "")) {}

PutsFnSink::PutsFnSink(const PutsFunction& fn) : PutsFnSink() {
    set_function(fn);
}

// The command-window part (with the adaptor) ends first; the print buffer then
// hands over what is still pending.
PutsFnSink::~PutsFnSink() = default;

// Nothing is flushed first: text pending in the print buffer goes to the new function.
void PutsFnSink::set_function(const PutsFunction& fn) {
    fPutsBuffer->set_function(fn);
}

bool PutsFnSink::isInputRequestNecessary() {
    return false;
}

void PutsFnSink::requestInput() {}

boost::once_flag DefaultPrintHandlerSinkFactory::fOnce = BOOST_ONCE_INIT;
boost::scoped_ptr<DefaultPrintHandlerSinkFactory> DefaultPrintHandlerSinkFactory::fInstance;

DefaultPrintHandlerSinkFactory& DefaultPrintHandlerSinkFactory::instance() {
    // Concurrent first callers wait here until the instance exists; if creation throws, a later
    // call tries again.
    boost::call_once(fOnce, &DefaultPrintHandlerSinkFactory::init_instance);
    return *fInstance;
}

void DefaultPrintHandlerSinkFactory::init_instance() {
    fInstance.reset(new DefaultPrintHandlerSinkFactory());
}

DefaultPrintHandlerSinkFactory::DefaultPrintHandlerSinkFactory()
    : fPrintSink(boost::make_shared<PutsFnSink>()), fErrorSink(boost::make_shared<PutsFnSink>()) {}

DefaultPrintHandlerSinkFactory::~DefaultPrintHandlerSinkFactory() {
    // Lets go of the error sink before the print sink.
    fErrorSink.reset();
}

boost::shared_ptr<CmdWinSink> DefaultPrintHandlerSinkFactory::getCmdWinSink(bool isError) const {
    return isError ? fErrorSink : fPrintSink;
}

void DefaultPrintHandlerSinkFactory::setPrintHandler(const PutsFnSink::PutsFunction& fn) {
    fPrintSink->set_function(fn);
}

void DefaultPrintHandlerSinkFactory::setErrorHandler(const PutsFnSink::PutsFunction& fn) {
    fErrorSink->set_function(fn);
}

}  // namespace services::io
