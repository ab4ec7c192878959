/*
 * Implements the command window's output sink and the guards that swap its buffer for the length
 * of a scope. The sink mostly answers questions about what it supports, and its diary and logging
 * answers depend on whether the initial buffers are in place. A guard saves the current buffer,
 * runs an action on the sink and, when destroyed, puts back the buffer that the action returned.
 */
#include <services/io/streams/CmdWinSink.hpp>

#include <boost/bind/bind.hpp>

#include <foundation/log/trace.hpp>

namespace {

const foundation::log::basic_diagnostic_logger& sinkLog() {
    static const foundation::log::basic_diagnostic_logger log("services::io::CmdWinSink");
    return log;
}

// Channels are made when the library loads.
[[maybe_unused]] const auto& kSinkLogAtLoad = sinkLog();

}  // namespace

CmdWinSink::CmdWinSink(const boost::shared_ptr<std::basic_streambuf<char16_t>>& buffer)
    : ovutil::io::OVSink(buffer) {}

CmdWinSink::~CmdWinSink() = default;

bool CmdWinSink::supportsMore() const {
    return true;
}
bool CmdWinSink::supportsHotlinks() const {
    return false;
}
bool CmdWinSink::needsFormattingForDisplay() const {
    return true;
}
// Output redirected to another buffer stays out of the diary, because this holds only while the
// initial buffers are in use.
bool CmdWinSink::useDiary() const {
    return usingInitialBuffers();
}
bool CmdWinSink::useEcho() const {
    return true;
}
bool CmdWinSink::useLogging() const {
    // Forcing keeps logging on while the output is redirected; the diary has no such switch.
    return usingInitialBuffers() || fForceLogging;
}

void CmdWinSink::ctrlCProcessed() {
    const auto& narrow = getOutStreamBuffer();
    if (narrow) {
        narrow->sputn("\n", 1);
        narrow->pubsync();
    }
    // Done even when there is no narrow buffer to take the newline.
    setDirty(true);
}

void CmdWinSink::doClc() {}
void CmdWinSink::doHome() {}

void CmdWinSink::inputRequested() {
    KQ_FUNCTION_TRACE(sinkLog());
    if (isInputRequestNecessary()) {
        requestInput();
    }
}

void CmdWinSink::keyStrokeRequested(const ovutil::prompt::InputRequester&) const {}

// Gives back the old value so that a caller can restore it later.
bool CmdWinSink::setForceLogging(bool force) {
    const bool previous = fForceLogging;
    fForceLogging = force;
    return previous;
}

void CmdWinSink::invariants() const {}

// ---- buffer guards ----------------------------------------------------------

CmdWinSinkBufferGuard::CmdWinSinkBufferGuard(const boost::shared_ptr<CmdWinSink>& sink,
                                             const BufferAction& action) {
    if (sink) {
        fOriginal = sink->getUnicodeOutStreamBuffer();
    }
    fSink = sink;
    if (sink && !action.empty()) {
        fRestore = action(sink.get());
        // A flag of its own is needed because a null fRestore may be a buffer to put back. With no
        // sink or an empty action it stays false, and the destructor restores nothing.
        fActionRan = true;
    }
}

CmdWinSinkBufferGuard::~CmdWinSinkBufferGuard() {
    if (fSink && fActionRan) {
        restore_buffer(fSink, fRestore);
    }
    fRestore.reset();
    fSink.reset();
    fOriginal.reset();
}

void CmdWinSinkBufferGuard::restore_buffer(const boost::shared_ptr<CmdWinSink>& sink,
                                           const UnicodeBufferPtr& buffer) {
    static_cast<ovutil::io::OVSink&>(*sink).setUnicodeOutStreamBuffer(buffer);
}

CmdWinSinkBufferGuard::UnicodeBufferPtr CmdWinSinkBufferGuard::setUnicodeOutStreamBufferOf(
    CmdWinSink* sink, const UnicodeBufferPtr& buffer) {
    return static_cast<ovutil::io::OVSink*>(sink)->setUnicodeOutStreamBuffer(buffer);
}

CmdWinSinkBufferGuard::UnicodeBufferPtr CmdWinSinkBufferGuard::restoreInitialBuffersOf(
    CmdWinSink* sink) {
    return static_cast<ovutil::io::OVSink*>(sink)->restoreInitialBuffers();
}

// The bound action keeps its own copy of the buffer pointer, and the base constructor supplies the
// sink when it runs the action.
CmdWinSinkUseAlternateBuffer::CmdWinSinkUseAlternateBuffer(
    const boost::shared_ptr<CmdWinSink>& sink,
    const boost::shared_ptr<std::basic_streambuf<char16_t>>& buffer)
    : CmdWinSinkBufferGuard(sink, boost::bind(&CmdWinSinkBufferGuard::setUnicodeOutStreamBufferOf,
                                              boost::placeholders::_1, buffer)) {}

CmdWinSinkUseAlternateBuffer::~CmdWinSinkUseAlternateBuffer() = default;
