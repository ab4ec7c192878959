#pragma once

// Shared by the event manager's tests: two events of the test's own.

#include <string_view>

#include <boost/make_shared.hpp>

#include <foundation/msg_svc/eventmgr/BaseEvent.hpp>

namespace events_test {

namespace em = foundation::msg_svc::eventmgr;

// An event with a payload but no equality of its own.
class Ping final : public em::BaseEvent {
  public:
    explicit Ping(int n = 0)
        : BaseEvent(boost::make_shared<em::DerivedTypeInformation<Ping>>()), n_(n) {}
    static std::u16string_view eventTypeName() noexcept { return u"test::Ping"; }
    Ping* clone() const override { return new Ping(*this); }
    int n() const { return n_; }

  private:
    int n_;
};

// An event that compares by its payload.
class Pong final : public em::BaseEvent {
  public:
    explicit Pong(int n = 0)
        : BaseEvent(boost::make_shared<em::DerivedTypeInformation<Pong>>()), n_(n) {}
    static std::u16string_view eventTypeName() noexcept { return u"test::Pong"; }
    Pong* clone() const override { return new Pong(*this); }
    bool operator==(const Pong& other) const {
        return BaseEvent::operator==(other) && n_ == other.n_;
    }
    int n() const { return n_; }

  private:
    int n_;
};

}  // namespace events_test
