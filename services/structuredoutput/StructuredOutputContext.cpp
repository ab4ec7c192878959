/*
 * Decides whether structured output may be used for the command window at this moment. The answer
 * is yes only if every test passes: the output set-up allows it, the sink still uses its initial
 * buffers, no text feature is on, and nobody subscribes to the sink's text events. Nothing is
 * cached, so each call reflects the state at that time.
 */
#include <services/structuredoutput/StructuredOutputContext.hpp>

#include <foundation/core/except/Exception.hpp>
#include <foundation/msg_svc/eventmgr/EventMgr.hpp>
#include <ovutil/io/CmdWinEvents.hpp>
#include <ovutil/structuredoutput/StructuredOutput.hpp>
#include <services/io/streams/CmdWinSinkHandle.hpp>
#include <services/io/diary/diary.hpp>
#include <services/io/text/paging.hpp>
#include <services/io/log/services_log.hpp>

#include "services/common/per_machine.hpp"

namespace services::structuredoutput {

namespace {

// Subscribers to sink text, counted under the event's own name and under
// the base event's (a subscription to every event counts too).
bool anyoneListens(const foundation::msg_svc::eventmgr::EventMgr& manager) {
    using foundation::msg_svc::eventmgr::SubscriptionCountByType;
    return manager.makeWatchToken(&SubscriptionCountByType<ovutil::io::SinkTextEvent>::make)
               ->getSubscriptionCount() != 0;
}

}  // namespace

bool isStructuredOutputEnabled(
    const boost::shared_ptr<foundation::msg_svc::eventmgr::EventMgr>& manager) {
    // This check stands first because the tests below are meant for the interpreter thread only.
    if (!services::common::hasMachine()) {
        fl::diag::terminate("must be called on interpreter thread",
                            "services/structuredoutput/StructuredOutputContext", __LINE__,
                            __PRETTY_FUNCTION__);
    }
    namespace so = ovutil::structuredoutput;
    if (!so::isOVOutRedirectedToDefaultSink() || !so::isOVMAdapterInUse() ||
        !so::canCmdWinProcessRichText()) {
        return false;
    }
    const auto sink = services::io::CmdWinSinkHandle::getInstanceAsCmdWin(false);
    // A missing sink counts as a refusal, just like one whose buffers have been replaced.
    if (!sink || !sink->usingInitialBuffers()) {
        return false;
    }
    // One of diary, logging or paging is enough to refuse.
    if (nmIsDiaryEnabled() || svIsLoggingEnabled() || services::io::isMoreOn()) {
        return false;
    }
    // Without a manager there are no subscribers to count, so a null pointer allows structured
    // output.
    return !manager || !anyoneListens(*manager);
}

}  // namespace services::structuredoutput
