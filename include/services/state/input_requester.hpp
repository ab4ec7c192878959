#pragma once

// The kind of input request under way in each language virtual machine, the
// process-wide character-at-a-time flag, and the guard that sets a request
// for a scope and announces it on the event bus.

#include <functional>

#include <foundation/msg_svc/exchange/IDType.hpp>
#include <ovutil/prompt/InputRequester.hpp>
#include <services/export.hpp>

namespace services {

// The library's load and unload hooks; they have nothing to do.
SERVICES_API void initializeFcn();
SERVICES_API void terminateFcn();

}  // namespace services

namespace services::prompt {

// The current virtual machine's requester: 0 until one is set, and 0 while no
// virtual machine is active on the calling thread.
SERVICES_API ovutil::prompt::InputRequester getInputRequester();

// Replaces the current virtual machine's requester and returns the previous
// one. While at most one machine has ever made its requester, it also sets
// the character-at-a-time flag: on for requesters 4, 5 and 8, off otherwise.
// Refused by the store while no machine is active
// (foundation::usm::NoActiveContextTypeError).
SERVICES_API ovutil::prompt::InputRequester setInputRequester(
    ovutil::prompt::InputRequester requester);

namespace detail {
// Whether input is read one character at a time.
SERVICES_API bool isInCharBufferMode();
// Whether a virtual-machine context is active on the calling thread.
SERVICES_API bool isContextActive();
}  // namespace detail

// Sets the requester for the guard's life and restores the previous one at
// its end. With `publish`, the start and the end are announced as
// ScopedInputRequestEvent (modes 0 and 1) on a local event manager and on the
// active one; the end always announces ReturnedFromNestedPromptEvent on the
// active event manager, when there is one.
class SERVICES_API InputRequesterGuard {
  public:
    InputRequesterGuard(const ovutil::prompt::InputRequester& requester, bool publish);
    ~InputRequesterGuard();

    InputRequesterGuard(const InputRequesterGuard&) = delete;
    InputRequesterGuard& operator=(const InputRequesterGuard&) = delete;

  private:
    InputRequesterGuard(const ovutil::prompt::InputRequester& requester, bool publish,
                        foundation::msg_svc::exchange::IDType id);

    // Puts the previous requester back (and announces it); taken out of the
    // guard before it runs, so it runs at most once.
    std::function<void()> fRestore;
    bool fPublish;
};

}  // namespace services::prompt
