/*
 * Implements what events share: a type record that supplies a chain of names, and a list of user
 * tags. The constructor refuses a null record, so the other methods dereference it unchecked. Tags
 * join the chain in getTypeNamesAndTags, but isKindOf looks at the chain alone, so a tag never
 * changes an event's kind.
 */
#include <foundation/msg_svc/eventmgr/BaseEvent.hpp>

#include <ostream>
#include <stdexcept>

#include <fl/i18n/convert.hpp>

namespace foundation::msg_svc::eventmgr {

namespace {

// Type names are ASCII in practice; anything else is still written as UTF-8.
void writeUtf8(std::ostream& os, const std::u16string& text) {
    const std::string out = fl::i18n::utf16_to_utf8(text);
    os << out;
}

}  // namespace

const std::u16string& baseEventTypeName() {
    // Allocated once and never deleted, so the reference stays valid even during static
    // destruction.
    static const std::u16string* name =
        new std::u16string(u"foundation::msg_svc::eventmgr::BaseEvent");
    return *name;
}

TypeInformation::~TypeInformation() = default;

bool TypeInformation::equals(const TypeInformation& other) const {
    return typeid(*this) == typeid(other);
}

std::vector<std::u16string> TypeInformation::getTypeNames() const {
    std::vector<std::u16string> names;
    const std::size_t n = getNumTypeNames();
    names.reserve(n);
    for (std::size_t i = 0; i < n; ++i) {
        names.push_back(getTypeName(i));
    }
    return names;
}

std::vector<std::u16string> TypeInformation::getTypeNamesAndTags(const BaseEvent& event) const {
    std::vector<std::u16string> names = getTypeNames();
    // Duplicates are kept: two chain names and one tag give three entries, even when the tag
    // repeats a name.
    names.insert(names.end(), event.getUserTags().begin(), event.getUserTags().end());
    return names;
}

bool operator==(const TypeInformation& a, const TypeInformation& b) {
    // The typeid test comes first, so an override of equals can cast its argument to its own type.
    return typeid(a) == typeid(b) && a.equals(b);
}

BaseEvent::BaseEvent(const boost::shared_ptr<TypeInformation>& type) : fType(type) {
    if (!fType) {
        throw std::invalid_argument("an event needs its type record");
    }
}

// The copy shares the type record with the original but gets its own tag list.
BaseEvent::BaseEvent(const BaseEvent& other) = default;

BaseEvent::~BaseEvent() = default;

bool BaseEvent::canBeSerialized() const {
    return false;
}

std::ostream& BaseEvent::fillStream(std::ostream& stream) const {
    writeUtf8(stream, fType->getTypeName(0));
    return stream;
}

bool BaseEvent::isORVANEClientsAllowed() const {
    return true;
}

bool BaseEvent::isKindOf(const std::u16string& typeName) const {
    const std::size_t n = fType->getNumTypeNames();
    for (std::size_t i = 0; i < n; ++i) {
        if (fType->getTypeName(i) == typeName) {
            return true;
        }
    }
    return false;
}

bool BaseEvent::operator==(const BaseEvent& other) const {
    // Records are compared by content, not by pointer; tag order counts, so {a, b} differs from
    // {b, a}.
    return *fType == *other.fType && fUserTags == other.fUserTags;
}

void BaseEvent::addUserTag(const std::u16string& tag) {
    fUserTags.push_back(tag);
}

}  // namespace foundation::msg_svc::eventmgr
