/*
 * Lets a plain OVSink serve where a CmdWinSink is expected, passing output and dirty state to it
 * while reporting that input requests are never necessary. It also holds the process-wide function
 * behind isEnumeration, which is separate from the adapter.
 */
#include <services/io/streams/NoInputSinkAdapter.hpp>

#include <atomic>
#include <stdexcept>

#include <foundation/log/trace.hpp>

namespace services::io {

namespace {

const foundation::log::basic_diagnostic_logger& adapterLog() {
    static const foundation::log::basic_diagnostic_logger log("services::io::NoInputSinkAdapter");
    return log;
}
// Forces the logger to be built at load, while the function-local static still serves callers that
// run earlier.
[[maybe_unused]] const auto& kAdapterLogAtLoad = adapterLog();

const boost::shared_ptr<ovutil::io::OVSink>& required(
    const boost::shared_ptr<ovutil::io::OVSink>& sink) {
    if (!sink) {
        throw std::invalid_argument("NoInputSinkAdapter needs a sink to wrap");
    }
    return sink;
}

}  // namespace

// The null check sits in the base initializer because that runs first and already dereferences the
// sink.
NoInputSinkAdapter::NoInputSinkAdapter(const boost::shared_ptr<ovutil::io::OVSink>& wrapped)
    : ForwardingSink(required(wrapped)->getUnicodeOutStreamBuffer()),
      fTraits(wrapped),
      fWrapped(wrapped) {}

NoInputSinkAdapter::~NoInputSinkAdapter() {
    fWrapped.reset();
}

bool NoInputSinkAdapter::isDirty() const {
    KQ_FUNCTION_TRACE(adapterLog());
    return fWrapped->isDirty();
}

void NoInputSinkAdapter::setDirty(bool dirty) {
    KQ_FUNCTION_TRACE(adapterLog());
    fWrapped->setDirty(dirty);
}

bool NoInputSinkAdapter::answer(ovutil::io::SinkQuestion question) const {
    KQ_FUNCTION_TRACE(adapterLog());
    return fTraits.answer(question);
}

bool NoInputSinkAdapter::isInputRequestNecessary() {
    KQ_FUNCTION_TRACE(adapterLog());
    return false;
}

void NoInputSinkAdapter::requestInput() {
    KQ_FUNCTION_TRACE(adapterLog());
}

}  // namespace services::io

namespace {
std::atomic<bool (*)(const oxArray*)> isEnumerationImpl{nullptr};
}  // namespace

void ioSetEnumeration(bool (*fn)(const oxArray*)) {
    bool (*expected)(const oxArray*) = nullptr;
    // On failure the exchange stores the registered function in expected. Registering f twice is
    // therefore accepted, while f and then g throws and keeps f.
    if (!isEnumerationImpl.compare_exchange_strong(expected, fn) && expected != fn) {
        throw std::logic_error("attempted to assign isEnumerationImpl twice to different values.");
    }
}

// Answers false until a function is registered. The pointer is loaded once, so the test and the
// call use the same value.
bool isEnumeration(const oxArray* array) {
    bool (*fn)(const oxArray*) = isEnumerationImpl.load();
    return fn ? fn(array) : false;
}
