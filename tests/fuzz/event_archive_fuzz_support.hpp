/*
 * Turns an event into the bytes of one archive. writeEvent matches the kind to Boost archive
 * types, and writeWith streams the event through them into a string. A position in either kind
 * array is the number that the first byte of a corpus file stands for, so the seed writer and the
 * fuzz target rely on the same order.
 */
#pragma once

// Shared by the event archive fuzz targets and their seed writer: writing
// one event behind a `const BaseEvent*` in each archive kind, and the kinds
// each target reads (the first input byte picks one).

#include <cstdint>
#include <iterator>
#include <sstream>
#include <string>

#include <boost/archive/binary_oarchive.hpp>
#include <boost/archive/polymorphic_binary_oarchive.hpp>
#include <boost/archive/polymorphic_text_oarchive.hpp>
#include <boost/archive/polymorphic_xml_oarchive.hpp>
#include <boost/archive/text_oarchive.hpp>
#include <boost/archive/xml_oarchive.hpp>
#include <boost/serialization/nvp.hpp>

#include <foundation/msg_svc/eventmgr/BaseEvent.hpp>
#include <services/io/streams/EchoEvent.hpp>
#include <services/io/streams/KeyPressEvent.hpp>
#include <services/io/streams/event_archives.hpp>

namespace eventfuzz {

using foundation::msg_svc::eventmgr::BaseEvent;
using services::io::EventArchiveKind;

// Reordering entries changes what saved corpus files mean. The target takes the byte modulo the
// length, so 5 picks index 1 here.
inline constexpr EventArchiveKind kBinaryKinds[] = {EventArchiveKind::binary,
                                                    EventArchiveKind::polymorphicBinary};
inline constexpr EventArchiveKind kTextKinds[] = {
    EventArchiveKind::text, EventArchiveKind::polymorphicText, EventArchiveKind::xml,
    EventArchiveKind::polymorphicXml};

// Writer is the type that << is resolved on: the polymorphic kinds pass their shared interface,
// while the object built stays the concrete archive.
template <class Archive, class Writer = Archive>
std::string writeWith(const BaseEvent& event) {
    std::ostringstream out;
    {
        // The archive must be destroyed before the string is taken, because XML archives write
        // their closing tag in the destructor.
        Archive archive(out);
        Writer& writer = archive;
        // Saving through a base pointer makes Boost record the derived class, which a reader needs
        // to rebuild the event.
        const BaseEvent* pointer = &event;
        writer << boost::serialization::make_nvp(services::io::kEventArchiveElement, pointer);
    }
    return out.str();
}

inline std::string writeEvent(EventArchiveKind kind, const BaseEvent& event) {
    namespace ba = boost::archive;
    switch (kind) {
        case EventArchiveKind::binary:
            return writeWith<ba::binary_oarchive>(event);
        case EventArchiveKind::text:
            return writeWith<ba::text_oarchive>(event);
        case EventArchiveKind::xml:
            return writeWith<ba::xml_oarchive>(event);
        case EventArchiveKind::polymorphicBinary:
            return writeWith<ba::polymorphic_binary_oarchive, ba::polymorphic_oarchive>(event);
        case EventArchiveKind::polymorphicText:
            return writeWith<ba::polymorphic_text_oarchive, ba::polymorphic_oarchive>(event);
        case EventArchiveKind::polymorphicXml:
            return writeWith<ba::polymorphic_xml_oarchive, ba::polymorphic_oarchive>(event);
    }
    return {};
}

}  // namespace eventfuzz
