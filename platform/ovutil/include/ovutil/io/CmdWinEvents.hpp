#pragma once

#include <string_view>

#include <foundation/msg_svc/eventmgr/BaseEvent.hpp>
#include <platform/api.hpp>

namespace ovutil::io {

// The command window was asked to clear its screen.
class KQ_PLATFORM_API CLCEvent final : public foundation::msg_svc::eventmgr::BaseEvent {
  public:
    CLCEvent();
    CLCEvent(const CLCEvent& other);
    ~CLCEvent() override;
    CLCEvent* clone() const override;
    bool operator==(const CLCEvent& other) const { return BaseEvent::operator==(other); }

    static std::u16string_view eventTypeName() noexcept { return u"services::io::CLCEvent"; }
};

// The command window was asked to move its cursor home.
class KQ_PLATFORM_API HomeEvent final : public foundation::msg_svc::eventmgr::BaseEvent {
  public:
    HomeEvent();
    HomeEvent(const HomeEvent& other);
    ~HomeEvent() override;
    HomeEvent* clone() const override;
    bool operator==(const HomeEvent& other) const { return BaseEvent::operator==(other); }

    static std::u16string_view eventTypeName() noexcept { return u"services::io::HomeEvent"; }
};

}  // namespace ovutil::io
