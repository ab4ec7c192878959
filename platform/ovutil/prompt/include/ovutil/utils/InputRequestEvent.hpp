/*
 * An event that carries the kind of input request from construction on; receivers read it through
 * getRequester, and clone gives a copy with the same kind.
 */
#pragma once

#include <string_view>

#include <foundation/msg_svc/eventmgr/BaseEvent.hpp>
#include <ovutil/prompt/InputRequester.hpp>
#include <platform/api.hpp>

namespace ovutil::utils {

// The interpreter asks for input; carries the kind of request.
class KQ_PLATFORM_API InputRequestEvent final : public foundation::msg_svc::eventmgr::BaseEvent {
  public:
    explicit InputRequestEvent(ovutil::prompt::InputRequester requester);
    InputRequestEvent(const InputRequestEvent& other);
    ~InputRequestEvent() override;
    InputRequestEvent* clone() const override;
    // Two events with different requesters are unequal even if their base parts match.
    bool operator==(const InputRequestEvent& other) const {
        return BaseEvent::operator==(other) && fRequester == other.fRequester;
    }

    ovutil::prompt::InputRequester getRequester() const { return fRequester; }

    // The text differs from the class's C++ name, which lies in ovutil::utils, so neither can be
    // derived from the other.
    static std::u16string_view eventTypeName() noexcept {
        return u"services::prompt::InputRequestEvent";
    }

  private:
    ovutil::prompt::InputRequester fRequester;
};

}  // namespace ovutil::utils
