#pragma once

// The archive forms of the command-window events (KeyPressEvent, EchoEvent):
// their class versions and export keys, included with the event headers so
// that every translation unit that archives an event sees the same traits,
// and the guarded reader for archives that come from a peer.
//
// Either event can be written to and read from the binary, text, xml and
// polymorphic archives, directly or through a pointer to BaseEvent.
// Boost's own readers trust the lengths they read (they allocate by them
// before reading), so archives from outside this process must go through
// loadEventFromArchive, which checks the whole archive first.

#include <memory>
#include <string_view>

#include <boost/serialization/export.hpp>
#include <boost/serialization/version.hpp>

#include <foundation/msg_svc/eventmgr/BaseEvent.hpp>
#include <services/export.hpp>

namespace services::io {

class KeyPressEvent;
class EchoEvent;

// The archive forms a peer may send one event in.
enum class EventArchiveKind {
    binary,             // boost::archive::binary_oarchive
    text,               // boost::archive::text_oarchive
    xml,                // boost::archive::xml_oarchive
    polymorphicBinary,  // boost::archive::polymorphic_binary_oarchive
    polymorphicText,    // boost::archive::polymorphic_text_oarchive
    polymorphicXml,     // boost::archive::polymorphic_xml_oarchive
};

// The element name of the event in xml archives read by loadEventFromArchive.
inline constexpr const char* kEventArchiveElement = "event";

// Restores the one event that `bytes` holds: an archive of `kind`, written
// with the default flags, holding a single `const BaseEvent*` (in xml under
// the name kEventArchiveElement) that points to a KeyPressEvent or an
// EchoEvent. Returns null, and restores nothing, for any other content: a
// malformed or truncated archive, another class, a count or length larger
// than the input can hold, trailing data, or an archive of a newer library.
SERVICES_API std::unique_ptr<foundation::msg_svc::eventmgr::BaseEvent> loadEventFromArchive(
    EventArchiveKind kind, std::string_view bytes) noexcept;

}  // namespace services::io

BOOST_CLASS_VERSION(services::io::KeyPressEvent, 1)
BOOST_CLASS_VERSION(services::io::EchoEvent, 1)
BOOST_CLASS_EXPORT_KEY2(services::io::KeyPressEvent, "services::io::KeyPressEvent")
BOOST_CLASS_EXPORT_KEY2(services::io::EchoEvent, "services::io::EchoEvent")
