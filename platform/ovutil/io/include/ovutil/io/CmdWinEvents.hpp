#pragma once

#include <string>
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

// Text that reached a command-window sink, for those who watch it.
class KQ_PLATFORM_API SinkTextEvent final : public foundation::msg_svc::eventmgr::BaseEvent {
  public:
    explicit SinkTextEvent(std::u16string text);
    SinkTextEvent(const SinkTextEvent& other);
    ~SinkTextEvent() override;
    SinkTextEvent* clone() const override;

    const std::u16string& getText() const { return fText; }

    static std::u16string_view eventTypeName() noexcept { return u"ovutil::io::SinkTextEvent"; }

  private:
    std::u16string fText;
};

}  // namespace ovutil::io
