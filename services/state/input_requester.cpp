#include <services/state/input_requester.hpp>

#include <atomic>
#include <cstdint>
#include <utility>

#include <boost/none.hpp>

#include <foundation/msg_svc/eventmgr/EventMgr.hpp>
#include <ovutil/eventmgr/EventMgrAccess.hpp>
#include <ovutil/utils/ScopedInputRequestEvent.hpp>

#include "services/common/per_machine.hpp"

namespace {

using foundation::msg_svc::eventmgr::EventMgr;
using foundation::msg_svc::exchange::IDType;
using ovutil::prompt::InputRequester;
using ovutil::utils::ReturnedFromNestedPromptEvent;
using ovutil::utils::ScopedInputRequestEvent;

// Delivery modes of the two announcements.
constexpr int kScopedRequestDelivery = 0;
constexpr int kNestedPromptReturnDelivery = 1;

// Requesters made in the process, in any machine (also those that lost the
// store's creation race). Once a second machine has made one, the
// character-at-a-time flag is no longer one machine's answer and is left alone.
std::atomic<std::uint64_t> gRequesterCount{0};

// Written by setInputRequester and read from any thread without ordering;
// atomic so that such a read is not a data race.
std::atomic<bool> gCharBufferMode{false};

// The requester of one virtual machine.
class ScopedInputRequester {
  public:
    ScopedInputRequester() { gRequesterCount.fetch_add(1); }
    ScopedInputRequester(const ScopedInputRequester&) = delete;
    ScopedInputRequester& operator=(const ScopedInputRequester&) = delete;

    std::atomic<InputRequester> value{InputRequester{0}};
};

ScopedInputRequester& currentRequester() {
    return services::common::perMachine<ScopedInputRequester>();
}

bool readsOneCharacterAtATime(InputRequester requester) {
    return requester == 4 || requester == 5 || requester == 8;
}

void announce(EventMgr& manager, ScopedInputRequestEvent::Mode mode, const IDType& id,
              InputRequester requester) {
    foundation::msg_svc::eventmgr::publish<ScopedInputRequestEvent>(manager, kScopedRequestDelivery,
                                                                    mode, id, requester);
}

// On a local manager made for this one announcement.
void announceLocally(ScopedInputRequestEvent::Mode mode, const IDType& id,
                     InputRequester requester) {
    boost::shared_ptr<EventMgr> local = ovutil::eventmgr::createLocalEventMgr(boost::none);
    announce(*local, mode, id, requester);
}

}  // namespace

namespace services {

void initializeFcn() {}
void terminateFcn() {}

}  // namespace services

namespace services::prompt {

InputRequester getInputRequester() {
    if (!detail::isContextActive()) {
        return InputRequester{0};
    }
    return currentRequester().value.load();
}

InputRequester setInputRequester(InputRequester requester) {
    const InputRequester previous = currentRequester().value.exchange(requester);
    if (gRequesterCount.load() <= 1) {
        gCharBufferMode.store(readsOneCharacterAtATime(requester), std::memory_order_relaxed);
    }
    return previous;
}

namespace detail {

bool isInCharBufferMode() {
    return gCharBufferMode.load(std::memory_order_relaxed);
}

bool isContextActive() {
    return services::common::hasMachine();
}

}  // namespace detail

InputRequesterGuard::InputRequesterGuard(const InputRequester& requester, bool publish)
    : InputRequesterGuard(requester, publish, IDType()) {}

InputRequesterGuard::InputRequesterGuard(const InputRequester& requester, bool publish, IDType id)
    : fPublish(publish) {
    const InputRequester previous = getInputRequester();
    // The end is announced on the manager that was active at the start, even
    // when another one is active by then.
    auto activeAtStart = ovutil::eventmgr::getActiveEventMgr();
    fRestore = [previous, activeAtStart, id, publish] {
        setInputRequester(previous);
        if (publish) {
            announceLocally(ScopedInputRequestEvent::End, id, previous);
            if (activeAtStart) {
                announce(**activeAtStart, ScopedInputRequestEvent::End, id, previous);
            }
        }
    };
    try {
        setInputRequester(requester);
        if (publish) {
            announceLocally(ScopedInputRequestEvent::Begin, id, requester);
            if (auto active = ovutil::eventmgr::getActiveEventMgr()) {
                announce(**active, ScopedInputRequestEvent::Begin, id, requester);
            }
        }
    } catch (...) {
        // The destructor of a half-built guard does not run: restore here.
        std::function<void()> restore = std::exchange(fRestore, nullptr);
        try {
            restore();
        } catch (...) {
        }
        throw;
    }
}

InputRequesterGuard::~InputRequesterGuard() {
    std::function<void()> restore = std::exchange(fRestore, nullptr);
    try {
        if (restore) {
            restore();
        }
        if (auto active = ovutil::eventmgr::getActiveEventMgr()) {
            foundation::msg_svc::eventmgr::publish<ReturnedFromNestedPromptEvent>(
                **active, kNestedPromptReturnDelivery);
        }
    } catch (...) {
        // A guard's end must not throw; the previous requester is set as far as
        // the failure allowed.
    }
}

}  // namespace services::prompt
