/*
 * Relays sink calls to the desktop sink while one is set and to the no-desktop sink otherwise.
 * Each forwarded call asks target() for the current choice, so a switch affects the next call and
 * not one already running. The mutex guards the choice and the switch, while forwarded calls run
 * after it is released. Input requests are the exception: they are answered here and reach neither
 * sink.
 */
#include <services/io/streams/DesktopRedirectingSink.hpp>

#include <algorithm>

#include <foundation/core/except/Exception.hpp>
#include <foundation/log/trace.hpp>

namespace ovm::sinks {

namespace {

// Created when the library loads.
const foundation::log::basic_diagnostic_logger generalLog(
    "ovm::sinks::DesktopRedirectingSink::general");
const foundation::log::basic_diagnostic_logger switchingLog(
    "ovm::sinks::DesktopRedirectingSink::switching");

}  // namespace

// The base gets an empty buffer because both buffer getters are overridden to ask the target.
DesktopRedirectingSink::DesktopRedirectingSink(boost::shared_ptr<CmdWinSink> noDesktop)
    : ForwardingSink(UnicodeBufferPtr()), nodesktop_(std::move(noDesktop)) {}

DesktopRedirectingSink::~DesktopRedirectingSink() {
    fDesktop.reset();
    nodesktop_.reset();
}

// Returns an owning copy, so the caller can use the sink after the lock is gone. The forwarding
// methods dereference the result unchecked, which requires at least one of the two sinks to be
// set.
boost::shared_ptr<CmdWinSink> DesktopRedirectingSink::target() const {
    std::lock_guard lock(fMutex);
    return fDesktop ? fDesktop : nodesktop_;
}

// Call with fMutex held. A null sink is ignored and a repeated one is kept once: setting A, B, A,
// B leaves {A, B} in the list. Entries stay until this object is destroyed.
void DesktopRedirectingSink::retire(boost::shared_ptr<CmdWinSink> sink) {
    if (sink && std::find(fRetired.begin(), fRetired.end(), sink) == fRetired.end()) {
        fRetired.push_back(std::move(sink));
    }
}

void DesktopRedirectingSink::activate() {
    KQ_FUNCTION_TRACE(generalLog);
    target()->activate();
}

void DesktopRedirectingSink::deactivate() {
    KQ_FUNCTION_TRACE(generalLog);
    target()->deactivate();
}

bool DesktopRedirectingSink::isDirty() const {
    KQ_FUNCTION_TRACE(generalLog);
    return target()->isDirty();
}

void DesktopRedirectingSink::setDirty(bool dirty) {
    KQ_FUNCTION_TRACE(generalLog);
    target()->setDirty(dirty);
}

bool DesktopRedirectingSink::answer(ovutil::io::SinkQuestion question) const {
    KQ_FUNCTION_TRACE(generalLog);
    return ovutil::io::ask(*target(), question);
}

// The handles refer into the target, which outlives the call: the no-desktop
// sink lives with this sink, and desktop sinks are retired, not released.
const DesktopRedirectingSink::NarrowBufferPtr& DesktopRedirectingSink::getOutStreamBuffer() const {
    KQ_FUNCTION_TRACE(generalLog);
    return target()->getOutStreamBuffer();
}

const DesktopRedirectingSink::UnicodeBufferPtr& DesktopRedirectingSink::getUnicodeOutStreamBuffer()
    const {
    KQ_FUNCTION_TRACE(generalLog);
    return target()->getUnicodeOutStreamBuffer();
}

void DesktopRedirectingSink::ctrlCProcessed() {
    KQ_FUNCTION_TRACE(generalLog);
    target()->ctrlCProcessed();
}

void DesktopRedirectingSink::doClc() {
    KQ_FUNCTION_TRACE(generalLog);
    target()->doClc();
}

void DesktopRedirectingSink::doHome() {
    KQ_FUNCTION_TRACE(generalLog);
    target()->doHome();
}

void DesktopRedirectingSink::inputRequested() {
    KQ_FUNCTION_TRACE(switchingLog);
    target()->inputRequested();
}

void DesktopRedirectingSink::keyStrokeRequested(
    const ovutil::prompt::InputRequester& requester) const {
    KQ_FUNCTION_TRACE(generalLog);
    target()->keyStrokeRequested(requester);
}

bool DesktopRedirectingSink::isInputRequestNecessary() {
    return false;
}

void DesktopRedirectingSink::requestInput() {}

// A null argument makes the no-desktop sink the target again, but without the syncs of
// revertToNoDesktop. Neither the old nor the new sink is activated or deactivated by the switch.
void DesktopRedirectingSink::setDesktopSink(boost::shared_ptr<CmdWinSink> desktop) {
    KQ_FUNCTION_TRACE(switchingLog);
    std::lock_guard lock(fMutex);
    // Moving from fDesktop leaves it empty, which is what makes target() choose the no-desktop
    // sink from here on.
    retire(std::move(fDesktop));
    fDesktop = std::move(desktop);
}

void DesktopRedirectingSink::revertToNoDesktop() {
    KQ_FUNCTION_TRACE(switchingLog);
    std::lock_guard lock(fMutex);
    if (!nodesktop_) {
        fl::diag::terminate("nodesktop_", __FILE__, __LINE__, __PRETTY_FUNCTION__);
    }
    retire(std::move(fDesktop));
    // Both syncs run with fMutex held, so calls on other threads wait in target() until they
    // finish.
    if (const auto& buffer = nodesktop_->getUnicodeOutStreamBuffer()) {
        buffer->pubsync();
    }
    if (const auto& buffer = nodesktop_->getOutStreamBuffer()) {
        buffer->pubsync();
    }
}

void DesktopRedirectingSink::testOnlyRevertWithoutFlush() {
    KQ_FUNCTION_TRACE(switchingLog);
    std::lock_guard lock(fMutex);
    if (!nodesktop_) {
        fl::diag::terminate("nodesktop_", __FILE__, __LINE__, __PRETTY_FUNCTION__);
    }
    retire(std::move(fDesktop));
}

boost::shared_ptr<CmdWinSink> DesktopRedirectingSink::getCurrentSink() const {
    return target();
}

}  // namespace ovm::sinks
