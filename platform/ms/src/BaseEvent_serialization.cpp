// The base part of every event in the archives (class version 3): the event's
// user tags. The type record is not stored: the derived event builds its own.
//
// Layout: "tagCount", then for each tag "tagLength" and, when the tag is not
// empty, its UTF-16 code units as "tag" (raw units in binary archives, one
// "item" per unit elsewhere). Reading never reserves by a count read from the
// archive: what is held grows only with what was actually read, so a forged
// count ends in an archive exception at the end of the input, not in a huge
// allocation.

#include <boost/archive/binary_iarchive.hpp>
#include <boost/archive/binary_oarchive.hpp>
#include <boost/archive/polymorphic_iarchive.hpp>
#include <boost/archive/polymorphic_oarchive.hpp>
#include <boost/archive/text_iarchive.hpp>
#include <boost/archive/text_oarchive.hpp>
#include <boost/archive/xml_iarchive.hpp>
#include <boost/archive/xml_oarchive.hpp>

#include <foundation/msg_svc/eventmgr/ArchiveUnits.hpp>
#include <foundation/msg_svc/eventmgr/BaseEvent.hpp>

#include <algorithm>
#include <cstdint>
#include <string>
#include <type_traits>
#include <vector>

#include <boost/serialization/array_wrapper.hpp>
#include <boost/serialization/collection_size_type.hpp>
#include <boost/serialization/nvp.hpp>
#include <boost/serialization/wrapper.hpp>

namespace foundation::msg_svc::eventmgr {

namespace {

namespace bs = boost::serialization;
namespace ba = boost::archive;

template <class Archive>
void saveTag(Archive& archive, const std::u16string& tag) {
    const bs::collection_size_type length(tag.size());
    archive << bs::make_nvp("tagLength", length);
    if (tag.empty()) {
        return;
    }
    std::vector<std::uint16_t> units(tag.begin(), tag.end());
    auto array = bs::make_array(units.data(), units.size());
    archive << bs::make_nvp("tag", array);
}

template <class Archive>
std::u16string loadTag(Archive& archive) {
    bs::collection_size_type length(0);
    archive >> bs::make_nvp("tagLength", length);
    std::u16string tag;
    if (length != 0) {
        detail::loadUnits(archive, tag, length, "tag");
    }
    return tag;
}

template <class Archive>
void saveBase(Archive& archive, const std::vector<std::u16string>& tags) {
    const bs::collection_size_type count(tags.size());
    archive << bs::make_nvp("tagCount", count);
    for (const std::u16string& tag : tags) {
        saveTag(archive, tag);
    }
}

template <class Archive>
void loadBase(Archive& archive, std::vector<std::u16string>& tags) {
    bs::collection_size_type count(0);
    archive >> bs::make_nvp("tagCount", count);
    std::vector<std::u16string> read;
    for (std::size_t i = 0; i < count; ++i) {
        read.push_back(loadTag(archive));
    }
    tags = std::move(read);
}

}  // namespace

void BaseEvent::serializeExplicit(ba::binary_oarchive& archive, unsigned int) {
    saveBase(archive, fUserTags);
}
void BaseEvent::serializeExplicit(ba::binary_iarchive& archive, unsigned int) {
    loadBase(archive, fUserTags);
}
void BaseEvent::serializeExplicit(ba::text_oarchive& archive, unsigned int) {
    saveBase(archive, fUserTags);
}
void BaseEvent::serializeExplicit(ba::text_iarchive& archive, unsigned int) {
    loadBase(archive, fUserTags);
}
void BaseEvent::serializeExplicit(ba::xml_oarchive& archive, unsigned int) {
    saveBase(archive, fUserTags);
}
void BaseEvent::serializeExplicit(ba::xml_iarchive& archive, unsigned int) {
    loadBase(archive, fUserTags);
}
void BaseEvent::serializeExplicit(ba::polymorphic_oarchive& archive, unsigned int) {
    saveBase(archive, fUserTags);
}
void BaseEvent::serializeExplicit(ba::polymorphic_iarchive& archive, unsigned int) {
    loadBase(archive, fUserTags);
}

}  // namespace foundation::msg_svc::eventmgr

BOOST_CLASS_EXPORT_IMPLEMENT(foundation::msg_svc::eventmgr::BaseEvent)
