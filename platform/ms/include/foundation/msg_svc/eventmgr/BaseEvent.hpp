#pragma once

#include <cstddef>
#include <iosfwd>
#include <stdexcept>
#include <string>
#include <string_view>
#include <typeinfo>
#include <vector>

#include <boost/make_shared.hpp>
#include <boost/shared_ptr.hpp>

#include <platform/api.hpp>

namespace boost::archive {
class binary_oarchive;
class binary_iarchive;
class text_oarchive;
class text_iarchive;
class xml_oarchive;
class xml_iarchive;
class polymorphic_oarchive;
class polymorphic_iarchive;
}  // namespace boost::archive

namespace boost::serialization {
class access;
}  // namespace boost::serialization

namespace foundation::msg_svc::eventmgr {

class BaseEvent;

// The name every event type chain ends in.
KQ_PLATFORM_API const std::u16string& baseEventTypeName();

// The type record of an event class: its type chain (the class's own name,
// then the base's) and how two events of the class compare.
class KQ_PLATFORM_API TypeInformation {
  public:
    virtual ~TypeInformation();

    // Whether `type` is the event class of this record.
    virtual bool isType(const std::type_info& type) const = 0;
    // The number of names in the type chain.
    virtual std::size_t getNumTypeNames() const = 0;
    // Name `index` of the chain: 0 the class's own, 1 the base's; any other
    // index raises std::out_of_range.
    virtual const std::u16string& getTypeName(std::size_t index) const = 0;
    // Whether `other` describes the same class (called with records of the
    // same dynamic type).
    virtual bool equals(const TypeInformation& other) const;
    // The two events compared as events of this class; false unless both are.
    virtual bool eventsEqual(const BaseEvent& a, const BaseEvent& b) const = 0;

    // The type chain.
    std::vector<std::u16string> getTypeNames() const;
    // The type chain followed by the event's user tags.
    std::vector<std::u16string> getTypeNamesAndTags(const BaseEvent& event) const;
};

// Same dynamic type of record and `equals`.
KQ_PLATFORM_API bool operator==(const TypeInformation& a, const TypeInformation& b);

// Base of every event. An event class E derives from it, passes a fresh
// `boost::make_shared<DerivedTypeInformation<E>>()` to its constructor, and
// declares its name on the event bus as
//     static std::u16string_view eventTypeName() noexcept;
class KQ_PLATFORM_API BaseEvent {
  public:
    virtual ~BaseEvent();
    virtual BaseEvent* clone() const = 0;
    // False here.
    virtual bool canBeSerialized() const;
    // Writes the event's type name (UTF-8); returns the stream.
    virtual std::ostream& fillStream(std::ostream& stream) const;
    // True here.
    virtual bool isORVANEClientsAllowed() const;

    // Whether `typeName` is one of the names of the event's type chain.
    bool isKindOf(const std::u16string& typeName) const;
    // The base parts: the same type record and the same user tags.
    bool operator==(const BaseEvent& other) const;

    const TypeInformation& getTypeInformation() const { return *fType; }
    // Extra names under which the event is delivered besides its type chain.
    const std::vector<std::u16string>& getUserTags() const { return fUserTags; }
    void addUserTag(const std::u16string& tag);

  protected:
    explicit BaseEvent(const boost::shared_ptr<TypeInformation>& type);
    BaseEvent(const BaseEvent& other);
    BaseEvent& operator=(const BaseEvent&) = delete;

  private:
    // The base part of an event in the archives (BaseEventArchive.hpp); one
    // definition per archive kind, in BaseEvent_serialization.cpp.
    friend class boost::serialization::access;
    template <class Archive>
    void serialize(Archive& archive, const unsigned int version) {
        serializeExplicit(archive, version);
    }
    void serializeExplicit(boost::archive::binary_oarchive& archive, unsigned int version);
    void serializeExplicit(boost::archive::binary_iarchive& archive, unsigned int version);
    void serializeExplicit(boost::archive::text_oarchive& archive, unsigned int version);
    void serializeExplicit(boost::archive::text_iarchive& archive, unsigned int version);
    void serializeExplicit(boost::archive::xml_oarchive& archive, unsigned int version);
    void serializeExplicit(boost::archive::xml_iarchive& archive, unsigned int version);
    void serializeExplicit(boost::archive::polymorphic_oarchive& archive, unsigned int version);
    void serializeExplicit(boost::archive::polymorphic_iarchive& archive, unsigned int version);

    boost::shared_ptr<TypeInformation> fType;
    std::vector<std::u16string> fUserTags;
};

// The type record of event class E.
template <class E>
class DerivedTypeInformation final : public TypeInformation {
  public:
    static const std::u16string& ownName() {
        static const std::u16string name(E::eventTypeName());
        return name;
    }

    bool isType(const std::type_info& type) const override { return type == typeid(E); }
    std::size_t getNumTypeNames() const override { return 2; }
    const std::u16string& getTypeName(std::size_t index) const override {
        if (index == 0) {
            return ownName();
        }
        if (index == 1) {
            return baseEventTypeName();
        }
        throw std::out_of_range("eventmgr::BaseEvent has no base types.");
    }
    bool eventsEqual(const BaseEvent& a, const BaseEvent& b) const override {
        const E* ea = dynamic_cast<const E*>(&a);
        const E* eb = dynamic_cast<const E*>(&b);
        return ea && eb && *ea == *eb;
    }
};

}  // namespace foundation::msg_svc::eventmgr

// The archive traits of BaseEvent (class version, export key).
#include <foundation/msg_svc/eventmgr/BaseEventArchive.hpp>
