/*
 * Each event constructor hands BaseEvent a newly made type-information object for its own class,
 * while copies, and the clones built on them, go through the defaulted copy constructor instead.
 */
#include <ovutil/io/CmdWinEvents.hpp>

namespace ovutil::io {

using foundation::msg_svc::eventmgr::BaseEvent;
using foundation::msg_svc::eventmgr::DerivedTypeInformation;

CLCEvent::CLCEvent() : BaseEvent(boost::make_shared<DerivedTypeInformation<CLCEvent>>()) {}
CLCEvent::CLCEvent(const CLCEvent& other) = default;
CLCEvent::~CLCEvent() = default;
// The result is a plain heap object that nothing here keeps track of, so the caller has to delete
// it.
CLCEvent* CLCEvent::clone() const {
    return new CLCEvent(*this);
}

HomeEvent::HomeEvent() : BaseEvent(boost::make_shared<DerivedTypeInformation<HomeEvent>>()) {}
HomeEvent::HomeEvent(const HomeEvent& other) = default;
HomeEvent::~HomeEvent() = default;
HomeEvent* HomeEvent::clone() const {
    return new HomeEvent(*this);
}

// The text is taken by value and moved in, so passing a temporary string copies no characters.
SinkTextEvent::SinkTextEvent(std::u16string text)
    : BaseEvent(boost::make_shared<DerivedTypeInformation<SinkTextEvent>>()),
      fText(std::move(text)) {}
SinkTextEvent::SinkTextEvent(const SinkTextEvent& other) = default;
SinkTextEvent::~SinkTextEvent() = default;
SinkTextEvent* SinkTextEvent::clone() const {
    return new SinkTextEvent(*this);
}

}  // namespace ovutil::io
