/*
 * Decides which sinks receive command-window output and error text, and passes console events on
 * to them. Installing a factory stores it in a per-machine pair of current and previous factory,
 * and setCurrentSink then hands the sinks it supplies to ActiveCmdWinSinkProxy. The event handlers
 * keep no sink of their own: each looks up the output sink when its event arrives, so a factory
 * change takes effect without subscribing again.
 */
#include <services/io/streams/CmdWinSinkHandle.hpp>

#include <boost/make_shared.hpp>
#include <boost/thread/once.hpp>

#include <foundation/log/trace.hpp>
#include <foundation/msg_svc/eventmgr/EventMgr.hpp>
#include <ovutil/eventmgr/EventMgrAccess.hpp>
#include <ovutil/io/ActiveCmdWinSinkProxy.hpp>
#include <ovutil/io/CmdWinEvents.hpp>
#include <ovutil/utils/InputRequestEvent.hpp>
#include <services/io/streams/NoInputSinkAdapter.hpp>
#include <services/io/streams/OVStream.hpp>

#include "services/common/per_machine.hpp"
#include "services/io/streams/standalone_mode.hpp"

namespace {

const foundation::log::basic_diagnostic_logger& handleLog() {
    static const foundation::log::basic_diagnostic_logger logger("services::io::CmdWinSinkHandle");
    return logger;
}

// The requester kind whose input requests the handle leaves alone.
constexpr int kIgnoredRequester = 5;

boost::shared_ptr<ovutil::io::ActiveCmdWinSinkProxy> proxy(ovutil::io::StreamTypeEnum kind) {
    return ovutil::io::ActiveCmdWinSinkProxy::getInstance(kind, {});
}

}  // namespace

CmdWinSinkFactory::~CmdWinSinkFactory() = default;

// The sink may be null: OVPushDefaultSink passes an empty pointer when it runs off the interpreter
// thread.
CmdWinSinkUseInitialBuffer::CmdWinSinkUseInitialBuffer(const boost::shared_ptr<CmdWinSink>& sink)
    : CmdWinSinkBufferGuard(sink, &CmdWinSinkBufferGuard::restoreInitialBuffersOf) {}

CmdWinSinkUseInitialBuffer::~CmdWinSinkUseInitialBuffer() = default;

namespace services::io {

namespace eventmgr = foundation::msg_svc::eventmgr;
using ovutil::io::ActiveCmdWinSinkProxy;
using ovutil::io::ERROR_STREAM;
using ovutil::io::OUTPUT_STREAM;

eventmgr::ScopedConnection CmdWinSinkHandle::connection_;
eventmgr::ScopedConnection CmdWinSinkHandle::CLCConnection_;
eventmgr::ScopedConnection CmdWinSinkHandle::homeConnection_;

namespace {
boost::once_flag gSubscribeOnce = BOOST_ONCE_INIT;
}

CmdWinSinkFactoryAdapter::CmdWinSinkFactoryAdapter(boost::shared_ptr<CmdWinSink> output,
                                                   boost::shared_ptr<CmdWinSink> error)
    : fOutput(std::move(output)), fError(std::move(error)) {}

CmdWinSinkFactoryAdapter::~CmdWinSinkFactoryAdapter() {
    fError.reset();
}

boost::shared_ptr<CmdWinSink> CmdWinSinkFactoryAdapter::getCmdWinSink(bool isError) const {
    return isError ? fError : fOutput;
}

void CmdWinSinkHandle::setFactory(std::shared_ptr<CmdWinSinkFactory> factory) {
    // Subscribing comes before the pair is touched, so a failure here leaves the factories as they
    // were; boost::call_once then leaves the flag unset and the next call tries again.
    boost::call_once(gSubscribeOnce, &CmdWinSinkHandle::subscribeToEvtMgr);
    FactoryPair& pair = services::common::perMachine<FactoryPair>();
    // The current factory must move down before it is overwritten. One step of history is kept:
    // after installing A, B and C the pair is (C, B), and A is no longer held here.
    pair.second = pair.first;
    pair.first = std::move(factory);
    setCurrentSink(pair);
}

void CmdWinSinkHandle::setFactory(const boost::shared_ptr<CmdWinSink>& output,
                                  const boost::shared_ptr<CmdWinSink>& error) {
    setFactory(std::make_shared<CmdWinSinkFactoryAdapter>(output, error));
}

// Undoes one setFactory. From (B, A) the pair becomes (A, null); a second call gives (null, null),
// and setCurrentSink then clears both sinks.
void CmdWinSinkHandle::restorePreviousFactory() {
    FactoryPair& pair = services::common::existingPerMachine<FactoryPair>();
    pair.first = pair.second;
    pair.second.reset();
    setCurrentSink(pair);
}

void CmdWinSinkHandle::setCurrentSink(const FactoryPair& pair) {
    if (pair.first) {
        ActiveCmdWinSinkProxy::setCmdWinSink(OUTPUT_STREAM, pair.first->getCmdWinSink(false));
        ActiveCmdWinSinkProxy::setCmdWinSink(ERROR_STREAM, pair.first->getCmdWinSink(true));
    } else {
        ActiveCmdWinSinkProxy::setCmdWinSink(OUTPUT_STREAM, {});
        ActiveCmdWinSinkProxy::setCmdWinSink(ERROR_STREAM, {});
    }
    // The proxies are synced after both sinks are set. A proxy without a Unicode buffer is
    // skipped, and standalone mode skips the whole step.
    if (!standaloneMode()) {
        for (auto kind : {OUTPUT_STREAM, ERROR_STREAM}) {
            if (const auto& buffer = proxy(kind)->getUnicodeOutStreamBuffer()) {
                buffer->pubsync();
            }
        }
    }
}

// Returns null when no sink is set, so callers must test the result. A sink that is not a
// CmdWinSink gets a new NoInputSinkAdapter on each call, so comparing two results by pointer does
// not tell whether the sink has changed.
boost::shared_ptr<CmdWinSink> CmdWinSinkHandle::getInstanceAsCmdWin(bool isError) {
    boost::shared_ptr<ovutil::io::OVSink> sink =
        ActiveCmdWinSinkProxy::getCmdWinSink(isError ? ERROR_STREAM : OUTPUT_STREAM);
    if (!sink) {
        return {};
    }
    if (auto cmdWin = boost::dynamic_pointer_cast<CmdWinSink>(sink)) {
        return cmdWin;
    }
    return boost::make_shared<NoInputSinkAdapter>(sink);
}

bool CmdWinSinkHandle::isDirty() {
    return proxy(OUTPUT_STREAM)->isDirty();
}

void CmdWinSinkHandle::setDirty(bool dirty) {
    proxy(OUTPUT_STREAM)->setDirty(dirty);
}

void CmdWinSinkHandle::ctrlCProcessed() {
    if (auto sink = getInstanceAsCmdWin(false)) {
        sink->ctrlCProcessed();
    }
}

void CmdWinSinkHandle::keyStrokeRequested(const ovutil::prompt::InputRequester& requester) {
    if (auto sink = getInstanceAsCmdWin(false)) {
        // If the sink is still dirty when an input request event arrives,
        // inputRequestedEventHappened flushes OVOut.
        sink->setDirty(true);
        sink->keyStrokeRequested(requester);
    }
}

void CmdWinSinkHandle::handleClc(const ovutil::io::CLCEvent&) {
    if (auto sink = getInstanceAsCmdWin(false)) {
        sink->doClc();
    }
}

void CmdWinSinkHandle::handleHome(const ovutil::io::HomeEvent&) {
    if (auto sink = getInstanceAsCmdWin(false)) {
        sink->doHome();
    }
}

void CmdWinSinkHandle::inputRequestedEventHappened(const ovutil::utils::InputRequestEvent& event) {
    KQ_FUNCTION_TRACE(handleLog());
    if (event.getRequester() == kIgnoredRequester) {
        return;
    }
    if (auto sink = getInstanceAsCmdWin(false)) {
        // The flush precedes inputRequested, so text still buffered in OVOut goes out before the
        // sink learns of the request.
        if (sink->isDirty()) {
            OVStream::OVOut().flush();
        }
        sink->inputRequested();
    }
}

void CmdWinSinkHandle::subscribeToEvtMgr() {
    auto manager = ovutil::eventmgr::createLocalEventMgr(boost::none);
    // Static members hold the connections, since a ScopedConnection ends its subscription when it
    // is destroyed.
    connection_.assign(eventmgr::subscribe<ovutil::utils::InputRequestEvent>(
        *manager, &CmdWinSinkHandle::inputRequestedEventHappened));
    CLCConnection_.assign(
        eventmgr::subscribe<ovutil::io::CLCEvent>(*manager, &CmdWinSinkHandle::handleClc));
    homeConnection_.assign(
        eventmgr::subscribe<ovutil::io::HomeEvent>(*manager, &CmdWinSinkHandle::handleHome));
}

}  // namespace services::io
