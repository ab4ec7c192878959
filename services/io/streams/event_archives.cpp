// Archive forms of the command-window events (the guarded reader of archives
// from a peer is in event_archive_reader.cpp).

// Every archive header before the export registrations, so that pointer
// serialization of both events is set up for all eight archive kinds. The
// concrete polymorphic archives stay out of this file: they derive from both
// the polymorphic interface and a plain archive, and are served through the
// interface.
#include <boost/archive/binary_iarchive.hpp>
#include <boost/archive/binary_oarchive.hpp>
#include <boost/archive/polymorphic_iarchive.hpp>
#include <boost/archive/polymorphic_oarchive.hpp>
#include <boost/archive/text_iarchive.hpp>
#include <boost/archive/text_oarchive.hpp>
#include <boost/archive/xml_iarchive.hpp>
#include <boost/archive/xml_oarchive.hpp>

#include <foundation/msg_svc/eventmgr/ArchiveUnits.hpp>
#include <services/io/streams/EchoEvent.hpp>
#include <services/io/streams/KeyPressEvent.hpp>
#include <services/io/streams/event_archives.hpp>

#include <algorithm>
#include <cstdint>
#include <string>
#include <type_traits>
#include <vector>

#include <boost/serialization/array_wrapper.hpp>
#include <boost/serialization/base_object.hpp>
#include <boost/serialization/collection_size_type.hpp>
#include <boost/serialization/item_version_type.hpp>
#include <boost/serialization/nvp.hpp>
#include <boost/serialization/split_free.hpp>
#include <boost/serialization/string.hpp>
#include <boost/serialization/wrapper.hpp>

#include <fl/i18n/convert.hpp>

namespace {

namespace bs = boost::serialization;
namespace ba = boost::archive;

using foundation::msg_svc::eventmgr::detail::kBinaryArchive;

}  // namespace

// A UTF-16 line is stored in the place of a std::vector<uint16_t> of its
// code units, in the library's standard collection form: the count, then
// (text and xml) the item version 0 and one "item" per unit, or (binary) the
// raw units. The vector is written inline, as the library writes a
// serializable-only object: no class information, no name of its own.
namespace boost::serialization {

template <class Archive>
void save(Archive& archive, const std::u16string& text, const unsigned int /*version*/) {
    const std::vector<std::uint16_t> units(text.begin(), text.end());
    const collection_size_type count(units.size());
    archive << make_nvp("count", count);
    if constexpr (kBinaryArchive<Archive>) {
        if (!units.empty()) {
            archive << make_array(units.data(), units.size());
        }
    } else {
        const item_version_type itemVersion(0);
        archive << make_nvp("item_version", itemVersion);
        for (std::uint16_t unit : units) {
            archive << make_nvp("item", unit);
        }
    }
}

template <class Archive>
void load(Archive& archive, std::u16string& text, const unsigned int /*version*/) {
    const ba::library_version_type libraryVersion(archive.get_library_version());
    collection_size_type count(0);
    archive >> make_nvp("count", count);
    std::u16string read;
    if constexpr (kBinaryArchive<Archive>) {
        // Archives of library versions 4 and 5 held an item version here.
        if (libraryVersion == ba::library_version_type(4) ||
            libraryVersion == ba::library_version_type(5)) {
            item_version_type itemVersion(0);
            archive >> make_nvp("item_version", itemVersion);
        }
        foundation::msg_svc::eventmgr::detail::loadUnits(archive, read, count, nullptr);
    } else {
        if (ba::library_version_type(3) < libraryVersion) {
            item_version_type itemVersion(0);
            archive >> make_nvp("item_version", itemVersion);
        }
        foundation::msg_svc::eventmgr::detail::loadUnits(archive, read, count, nullptr);
    }
    text = std::move(read);
}

template <class Archive>
void serialize(Archive& archive, std::u16string& text, const unsigned int version) {
    split_free(archive, text, version);
}

}  // namespace boost::serialization

namespace services::io {

namespace {

// KeyPressEvent: the base part, then (class version 1 only) the key, stored
// the way the archive stores a char (text and xml: a signed decimal number).
template <class Archive>
void serializeKeyPress(Archive& archive, KeyPressEvent& event, char& ch, unsigned int version) {
    archive& bs::make_nvp("KeyPressEvent",
                          bs::base_object<foundation::msg_svc::eventmgr::BaseEvent>(event));
    if (version == 1) {
        archive& bs::make_nvp("ch_", ch);
    }
}

// EchoEvent: the base part, then the line (any class version).
template <class Archive>
void serializeEcho(Archive& archive, EchoEvent& event, std::u16string& line,
                   unsigned int /*version*/) {
    archive& bs::make_nvp("EchoEvent",
                          bs::base_object<foundation::msg_svc::eventmgr::BaseEvent>(event));
    archive& bs::make_nvp("lineContent", line);
}

// In the polymorphic archives the line travels as UTF-8 text.
void serializeEcho(ba::polymorphic_oarchive& archive, EchoEvent& event, std::u16string& line,
                   unsigned int /*version*/) {
    archive << bs::make_nvp("EchoEvent",
                            bs::base_object<foundation::msg_svc::eventmgr::BaseEvent>(event));
    const std::string utf8 = fl::i18n::ustring_to_utf8(line);
    archive << bs::make_nvp("lineContent", utf8);
}

void serializeEcho(ba::polymorphic_iarchive& archive, EchoEvent& event, std::u16string& line,
                   unsigned int /*version*/) {
    archive >>
        bs::make_nvp("EchoEvent", bs::base_object<foundation::msg_svc::eventmgr::BaseEvent>(event));
    std::string utf8;
    archive >> bs::make_nvp("lineContent", utf8);
    line = fl::i18n::utf8_to_ustring(utf8);
}

}  // namespace

KeyPressEvent::KeyPressEvent()
    : BaseEvent(boost::make_shared<
                foundation::msg_svc::eventmgr::DerivedTypeInformation<KeyPressEvent>>()),
      ch_(0) {}

template <class Archive>
void KeyPressEvent::serialize(Archive& archive, const unsigned int version) {
    serializeKeyPress(archive, *this, ch_, version);
}

template <class Archive>
void EchoEvent::serialize(Archive& archive, const unsigned int version) {
    serializeEcho(archive, *this, lineContent, version);
}

// The archive kinds the events are written to and read from.
#define SERVICES_IO_EVENT_ARCHIVE(Archive)                                          \
    template void KeyPressEvent::serialize<Archive>(Archive&, unsigned int);      \
    template void EchoEvent::serialize<Archive>(Archive&, unsigned int);

SERVICES_IO_EVENT_ARCHIVE(ba::binary_oarchive)
SERVICES_IO_EVENT_ARCHIVE(ba::binary_iarchive)
SERVICES_IO_EVENT_ARCHIVE(ba::text_oarchive)
SERVICES_IO_EVENT_ARCHIVE(ba::text_iarchive)
SERVICES_IO_EVENT_ARCHIVE(ba::xml_oarchive)
SERVICES_IO_EVENT_ARCHIVE(ba::xml_iarchive)
SERVICES_IO_EVENT_ARCHIVE(ba::polymorphic_oarchive)
SERVICES_IO_EVENT_ARCHIVE(ba::polymorphic_iarchive)

#undef SERVICES_IO_EVENT_ARCHIVE

}  // namespace services::io

BOOST_CLASS_EXPORT_IMPLEMENT(services::io::KeyPressEvent)
BOOST_CLASS_EXPORT_IMPLEMENT(services::io::EchoEvent)
