/*
 * A kind selects the Boost archive class inside write() or read(), and the caller's generic lambda
 * then runs on the archive built there, so one test body can cover six formats. The bytes travel
 * between the two halves as a std::string: writePointers() produces them and readPointers()
 * consumes them, and both must agree on the kind, the element name and the number of entries.
 * Objects restored through raw pointers belong to the caller, and readPointers() hands them out
 * under shared ownership.
 */
#pragma once

// Shared by the archive tests: writing events to every archive kind and
// reading them back with the library's own readers.

#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include <boost/archive/binary_iarchive.hpp>
#include <boost/archive/binary_oarchive.hpp>
#include <boost/archive/polymorphic_binary_iarchive.hpp>
#include <boost/archive/polymorphic_binary_oarchive.hpp>
#include <boost/archive/polymorphic_text_iarchive.hpp>
#include <boost/archive/polymorphic_text_oarchive.hpp>
#include <boost/archive/polymorphic_xml_iarchive.hpp>
#include <boost/archive/polymorphic_xml_oarchive.hpp>
#include <boost/archive/text_iarchive.hpp>
#include <boost/archive/text_oarchive.hpp>
#include <boost/archive/xml_iarchive.hpp>
#include <boost/archive/xml_oarchive.hpp>
#include <boost/serialization/nvp.hpp>

#include <foundation/msg_svc/eventmgr/BaseEvent.hpp>
#include <services/io/streams/EchoEvent.hpp>
#include <services/io/streams/KeyPressEvent.hpp>
#include <services/io/streams/event_archives.hpp>

namespace archivetest {

namespace ba = boost::archive;
namespace bs = boost::serialization;
using foundation::msg_svc::eventmgr::BaseEvent;
using services::io::EventArchiveKind;

// An enum cannot be iterated, so a new kind has to be added here by hand as well as to the
// switches below, or loops over this array skip it.
inline const EventArchiveKind kAllKinds[] = {
    EventArchiveKind::binary,
    EventArchiveKind::text,
    EventArchiveKind::xml,
    EventArchiveKind::polymorphicBinary,
    EventArchiveKind::polymorphicText,
    EventArchiveKind::polymorphicXml,
};

// Without a default label, a compiler that warns about unhandled enumerators can point out a kind
// added later. The return after the switch catches values outside the six.
inline const char* kindName(EventArchiveKind kind) {
    switch (kind) {
        case EventArchiveKind::binary:
            return "binary";
        case EventArchiveKind::text:
            return "text";
        case EventArchiveKind::xml:
            return "xml";
        case EventArchiveKind::polymorphicBinary:
            return "polymorphic binary";
        case EventArchiveKind::polymorphicText:
            return "polymorphic text";
        case EventArchiveKind::polymorphicXml:
            return "polymorphic xml";
    }
    return "?";
}

// Has to stay in step with the branches of write() and read() that cast to the polymorphic
// interface.
inline bool isPolymorphic(EventArchiveKind kind) {
    return kind == EventArchiveKind::polymorphicBinary ||
           kind == EventArchiveKind::polymorphicText || kind == EventArchiveKind::polymorphicXml;
}

// Runs `body` with a writer of `kind` (the polymorphic interface for the
// polymorphic kinds) and returns what it wrote.
template <class Body>
std::string write(EventArchiveKind kind, Body&& body) {
    // Declared before the archives because each of them keeps using the stream until it is
    // destroyed.
    std::ostringstream out;
    // `body` is instantiated for four archive types, the three concrete ones and
    // polymorphic_oarchive, so it must compile for each of them whatever `kind` is at run time.
    auto run = [&](auto& archive) { body(archive); };
    switch (kind) {
        case EventArchiveKind::binary: {
            ba::binary_oarchive archive(out);
            run(archive);
            break;
        }
        case EventArchiveKind::text: {
            ba::text_oarchive archive(out);
            run(archive);
            break;
        }
        // The braces matter: xml_oarchive writes the closing root tag in its destructor, so it has
        // to be gone before out.str() is taken.
        case EventArchiveKind::xml: {
            ba::xml_oarchive archive(out);
            run(archive);
            break;
        }
        case EventArchiveKind::polymorphicBinary: {
            ba::polymorphic_binary_oarchive archive(out);
            // Without the cast, `auto&` would deduce the concrete class and the body would not be
            // compiled against the abstract interface.
            run(static_cast<ba::polymorphic_oarchive&>(archive));
            break;
        }
        case EventArchiveKind::polymorphicText: {
            ba::polymorphic_text_oarchive archive(out);
            run(static_cast<ba::polymorphic_oarchive&>(archive));
            break;
        }
        case EventArchiveKind::polymorphicXml: {
            ba::polymorphic_xml_oarchive archive(out);
            run(static_cast<ba::polymorphic_oarchive&>(archive));
            break;
        }
    }
    // A value outside the six kinds matches no case and yields an empty string.
    return out.str();
}

// The same with a reader over `bytes`.
template <class Body>
void read(EventArchiveKind kind, const std::string& bytes, Body&& body) {
    std::istringstream in(bytes);
    auto run = [&](auto& archive) { body(archive); };
    switch (kind) {
        case EventArchiveKind::binary: {
            // The constructor reads and checks the archive header, so bytes without a valid one
            // throw here, before `body` runs.
            ba::binary_iarchive archive(in);
            run(archive);
            break;
        }
        case EventArchiveKind::text: {
            ba::text_iarchive archive(in);
            run(archive);
            break;
        }
        case EventArchiveKind::xml: {
            ba::xml_iarchive archive(in);
            run(archive);
            break;
        }
        case EventArchiveKind::polymorphicBinary: {
            ba::polymorphic_binary_iarchive archive(in);
            run(static_cast<ba::polymorphic_iarchive&>(archive));
            break;
        }
        case EventArchiveKind::polymorphicText: {
            ba::polymorphic_text_iarchive archive(in);
            run(static_cast<ba::polymorphic_iarchive&>(archive));
            break;
        }
        case EventArchiveKind::polymorphicXml: {
            ba::polymorphic_xml_iarchive archive(in);
            run(static_cast<ba::polymorphic_iarchive&>(archive));
            break;
        }
    }
}

// Writes each event through a `const BaseEvent*` named "event".
inline std::string writePointers(EventArchiveKind kind,
                                 const std::vector<const BaseEvent*>& events) {
    // The entries share one archive, so the result has a single header however many events follow
    // it.
    return write(kind, [&](auto& archive) {
        for (const BaseEvent* event : events) {
            archive << bs::make_nvp("event", event);
        }
    });
}

// The braces build a one-element vector, so the bytes match readPointers() with n = 1.
inline std::string writePointer(EventArchiveKind kind, const BaseEvent& event) {
    return writePointers(kind, {&event});
}

// Reads `n` pointers named "event"; pointers to one restored object share it.
inline std::vector<std::shared_ptr<BaseEvent>> readPointers(EventArchiveKind kind,
                                                            const std::string& bytes,
                                                            std::size_t n) {
    std::vector<BaseEvent*> raw(n, nullptr);
    read(kind, bytes, [&](auto& archive) {
        for (BaseEvent*& event : raw) {
            // The loop variable is a reference, so the archive stores the new object's address in
            // `raw` itself. The name must equal the one used for writing, because the XML kinds
            // store it as a tag.
            archive >> bs::make_nvp("event", event);
        }
    });
    // One owner per distinct address: raw pointers {p, p, q} give two map entries and three
    // results, the first two sharing p. A separate shared_ptr for each entry would delete p twice.
    std::map<BaseEvent*, std::shared_ptr<BaseEvent>> owners;
    std::vector<std::shared_ptr<BaseEvent>> events;
    for (BaseEvent* event : raw) {
        auto& owner = owners[event];
        // A null entry still tests false after the reset, so it comes out as a null pointer, and
        // deleting null does nothing.
        if (!owner) {
            owner.reset(event);
        }
        events.push_back(owner);
    }
    return events;
}

// The header the library writes at the start of a text archive.
inline std::string textHeader() {
    // A text archive writes a string as its length, a space and its characters, and
    // "serialization::archive" has 22 of them.
    return "22 serialization::archive " +
           std::to_string(static_cast<unsigned>(ba::BOOST_ARCHIVE_VERSION()));
}

// Ends after the root element's opening tag. The version comes from the library, so a Boost
// upgrade does not break comparisons. The closing tag is not part of it.
inline std::string xmlHeader() {
    return "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\" ?>\n"
           "<!DOCTYPE boost_serialization>\n"
           "<boost_serialization signature=\"serialization::archive\" version=\"" +
           std::to_string(static_cast<unsigned>(ba::BOOST_ARCHIVE_VERSION())) + "\">\n";
}

}  // namespace archivetest
