#pragma once

#include <string_view>

#include <foundation/msg_svc/eventmgr/BaseEvent.hpp>
#include <foundation/msg_svc/exchange/IDType.hpp>
#include <ovutil/prompt/InputRequester.hpp>
#include <platform/api.hpp>

namespace ovutil::utils {

// Announces that an input request of some kind starts or ends.
class KQ_PLATFORM_API ScopedInputRequestEvent : public foundation::msg_svc::eventmgr::BaseEvent {
  public:
    enum Mode : int {
        Begin = 0,  // the request starts
        End = 1,    // the request ends; the requester is the one restored
    };

    ScopedInputRequestEvent(Mode mode, const foundation::msg_svc::exchange::IDType& id,
                            ovutil::prompt::InputRequester requester);
    ScopedInputRequestEvent(const ScopedInputRequestEvent& other);
    ~ScopedInputRequestEvent() override;

    ScopedInputRequestEvent* clone() const override;

    Mode getMode() const { return fMode; }
    const foundation::msg_svc::exchange::IDType& getID() const { return fID; }
    ovutil::prompt::InputRequester getRequester() const { return fRequester; }

    static std::u16string_view eventTypeName() noexcept {
        return u"ovutil::utils::ScopedInputRequestEvent";
    }

  private:
    Mode fMode;
    foundation::msg_svc::exchange::IDType fID;
    ovutil::prompt::InputRequester fRequester;
};

// Announces that the interpreter came back from a nested prompt.
class KQ_PLATFORM_API ReturnedFromNestedPromptEvent
    : public foundation::msg_svc::eventmgr::BaseEvent {
  public:
    ReturnedFromNestedPromptEvent();
    ReturnedFromNestedPromptEvent(const ReturnedFromNestedPromptEvent& other);
    ~ReturnedFromNestedPromptEvent() override;

    ReturnedFromNestedPromptEvent* clone() const override;

    static std::u16string_view eventTypeName() noexcept {
        return u"ovutil::utils::ReturnedFromNestedPromptEvent";
    }
};

}  // namespace ovutil::utils
