// The guarded reader of event archives that come from a peer.
//
// Boost's readers trust what they read: a string length or a class id from
// the archive is used before anything checks it against the input (a forged
// length makes them allocate that much; a forged class id indexes past their
// tables). So an archive from outside is first walked by a strict check of
// its own, which accepts exactly the layout that this library writes for one
// KeyPressEvent or EchoEvent behind a `const BaseEvent*`, with every count and
// length bounded by what is left of the input; only an archive that passes is
// handed to the library's reader.

#include <boost/archive/binary_iarchive.hpp>
#include <boost/archive/polymorphic_binary_iarchive.hpp>
#include <boost/archive/polymorphic_text_iarchive.hpp>
#include <boost/archive/polymorphic_xml_iarchive.hpp>
#include <boost/archive/text_iarchive.hpp>
#include <boost/archive/xml_iarchive.hpp>

#include <services/io/streams/EchoEvent.hpp>
#include <services/io/streams/KeyPressEvent.hpp>
#include <services/io/streams/event_archives.hpp>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <limits>
#include <sstream>
#include <string>
#include <typeinfo>
#include <utility>

#include <boost/serialization/nvp.hpp>

#include "services/io/streams/event_archive_reader.hpp"

namespace services::io {

namespace {

namespace ba = boost::archive;
namespace bs = boost::serialization;
using foundation::msg_svc::eventmgr::BaseEvent;

constexpr std::string_view kKeyPressKey = "services::io::KeyPressEvent";
constexpr std::string_view kEchoKey = "services::io::EchoEvent";
constexpr std::string_view kSignature = "serialization::archive";
// The oldest archive library version whose layout of these events is the
// one checked here (older ones stored ids and versions in other widths).
constexpr unsigned kOldestLibraryVersion = 8;
// The library's limit on a class name, its terminating NUL included.
constexpr std::size_t kMaxClassName = BOOST_SERIALIZATION_MAX_KEY_SIZE - 1;

// Thrown inside the check for anything it does not accept.
struct Refused {};

[[noreturn]] void refuse() {
    throw Refused{};
}

unsigned newestLibraryVersion() {
    return static_cast<unsigned>(ba::BOOST_ARCHIVE_VERSION());
}

void checkLibraryVersion(std::uint64_t version) {
    if (version < kOldestLibraryVersion || version > newestLibraryVersion()) {
        refuse();
    }
}

// What the elements of a counted sequence are, for the bound on its count.
enum class Element { tag, unit };

// Reads the fields of an event archive in one layout. Each field is checked
// as it is read; a count is refused when what is left of the input could not
// hold that many elements, before anything is read for them.
class Scanner {
  public:
    explicit Scanner(std::string_view input) : fIn(input) {}
    virtual ~Scanner() = default;

    // Signature, library version and, in binary archives, the native sizes.
    virtual void header() = 0;
    // A pointer to the first object of a class new to the archive, tracked:
    // returns the class name and the class version.
    virtual std::pair<std::string, std::uint64_t> newPointer() = 0;
    // The class information of an untracked object whose class is new to
    // the archive (`classId` its id in the archive).
    virtual void objectStart(std::string_view name, int classId) = 0;
    virtual void objectEnd(std::string_view /*name*/) {}
    virtual std::uint64_t count(std::string_view name, Element element) = 0;
    virtual void itemVersion() {}
    // `n` code units, inside an element `wrapper` when it is not empty.
    virtual void units(std::string_view wrapper, std::uint64_t n) = 0;
    virtual void character(std::string_view name) = 0;
    virtual void utf8Text(std::string_view name) = 0;
    virtual void pointerEnd() {}
    // Nothing but what the layout allows at the end.
    virtual void end() = 0;

  protected:
    std::size_t left() const { return fIn.size() - fPos; }
    bool atEnd() const { return fPos == fIn.size(); }
    char peek() const { return atEnd() ? '\0' : fIn[fPos]; }
    std::string_view take(std::uint64_t n) {
        if (n > left()) {
            refuse();
        }
        const std::string_view part = fIn.substr(fPos, n);
        fPos += n;
        return part;
    }
    bool lookingAt(std::string_view text) const { return fIn.substr(fPos).starts_with(text); }
    void literal(std::string_view text) {
        if (take(text.size()) != text) {
            refuse();
        }
    }

  private:
    std::string_view fIn;
    std::size_t fPos = 0;
};

// binary_oarchive: fixed-width fields in the host's byte order.
class BinaryScanner final : public Scanner {
  public:
    using Scanner::Scanner;

    void header() override {
        if (length() != kSignature.size()) {
            refuse();
        }
        literal(kSignature);
        // One byte of version; from version 8 on a zero byte follows.
        checkLibraryVersion(fixed<std::uint8_t>());
        if (fixed<std::uint8_t>() != 0) {
            refuse();
        }
        if (fixed<std::uint8_t>() != sizeof(int) || fixed<std::uint8_t>() != sizeof(long) ||
            fixed<std::uint8_t>() != sizeof(float) || fixed<std::uint8_t>() != sizeof(double) ||
            fixed<int>() != 1) {
            refuse();
        }
    }
    std::pair<std::string, std::uint64_t> newPointer() override {
        if (fixed<std::int16_t>() != 0) {
            refuse();
        }
        const std::uint64_t n = length();
        if (n > kMaxClassName) {
            refuse();
        }
        std::string name(take(n));
        if (fixed<std::int8_t>() != 1) {
            refuse();
        }
        const std::uint64_t version = fixed<std::uint32_t>();
        if (fixed<std::uint32_t>() != 0) {
            refuse();
        }
        return {std::move(name), version};
    }
    void objectStart(std::string_view, int) override {
        if (fixed<std::int8_t>() != 0) {
            refuse();
        }
        fixed<std::uint32_t>();
    }
    std::uint64_t count(std::string_view, Element element) override {
        const std::uint64_t n = length();
        const std::size_t each = element == Element::tag ? sizeof(std::size_t) : 2;
        if (n > left() / each) {
            refuse();
        }
        return n;
    }
    void units(std::string_view, std::uint64_t n) override {
        if (n > left() / 2) {
            refuse();
        }
        take(2 * n);
    }
    void character(std::string_view) override { take(1); }
    void utf8Text(std::string_view) override { take(length()); }
    void end() override {
        if (!atEnd()) {
            refuse();
        }
    }

  private:
    template <class T>
    T fixed() {
        T value;
        std::memcpy(&value, take(sizeof(T)).data(), sizeof(T));
        return value;
    }
    // Counts and string lengths are the host's size_t.
    std::uint64_t length() { return fixed<std::size_t>(); }
};

// text_oarchive: decimal numbers separated by white space; a string is its
// length, one blank, then its bytes.
class TextScanner final : public Scanner {
  public:
    using Scanner::Scanner;

    void header() override {
        if (string() != kSignature) {
            refuse();
        }
        checkLibraryVersion(number(0xFFFF));
    }
    std::pair<std::string, std::uint64_t> newPointer() override {
        if (signedNumber(-32768, 32767) != 0) {
            refuse();
        }
        std::string name(string());
        if (name.size() > kMaxClassName || number(1) != 1) {
            refuse();
        }
        const std::uint64_t version = number(0xFFFFFFFF);
        if (number(0xFFFFFFFF) != 0) {
            refuse();
        }
        return {std::move(name), version};
    }
    void objectStart(std::string_view, int) override {
        if (number(1) != 0) {
            refuse();
        }
        number(0xFFFFFFFF);
    }
    std::uint64_t count(std::string_view, Element) override {
        const std::uint64_t n = number(std::numeric_limits<std::size_t>::max());
        // Every element takes at least one character.
        if (n > left()) {
            refuse();
        }
        return n;
    }
    void itemVersion() override {
        if (number(0xFFFFFFFF) != 0) {
            refuse();
        }
    }
    void units(std::string_view, std::uint64_t n) override {
        if (n > left()) {
            refuse();
        }
        for (std::uint64_t i = 0; i < n; ++i) {
            number(0xFFFF);
        }
    }
    void character(std::string_view) override { signedNumber(-128, 255); }
    void utf8Text(std::string_view) override { string(); }
    void end() override {
        skipSpace();
        if (!atEnd()) {
            refuse();
        }
    }

  private:
    static bool isSpace(char c) {
        return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
    }
    void skipSpace() {
        while (!atEnd() && isSpace(peek())) {
            take(1);
        }
    }
    // Decimal digits, at most `max`, ending in white space or the input's end.
    std::uint64_t digits(std::uint64_t max) {
        if (atEnd() || peek() < '0' || peek() > '9') {
            refuse();
        }
        std::uint64_t value = 0;
        while (!atEnd() && peek() >= '0' && peek() <= '9') {
            const unsigned digit = static_cast<unsigned>(take(1)[0] - '0');
            if (value > (max - digit) / 10) {
                refuse();
            }
            value = value * 10 + digit;
        }
        if (!atEnd() && !isSpace(peek())) {
            refuse();
        }
        return value;
    }
    std::uint64_t number(std::uint64_t max) {
        skipSpace();
        return digits(max);
    }
    std::int64_t signedNumber(std::int64_t min, std::int64_t max) {
        skipSpace();
        if (peek() == '-') {
            take(1);
            return -static_cast<std::int64_t>(digits(static_cast<std::uint64_t>(-min)));
        }
        return static_cast<std::int64_t>(digits(static_cast<std::uint64_t>(max)));
    }
    std::string_view string() {
        const std::uint64_t n = number(std::numeric_limits<std::size_t>::max());
        literal(" ");
        return take(n);
    }
};

// xml_oarchive: the elements and attributes exactly as the library writes
// them; white space between elements.
class XmlScanner final : public Scanner {
  public:
    using Scanner::Scanner;

    void header() override {
        literal(R"(<?xml version="1.0" encoding="UTF-8" standalone="yes" ?>)");
        skipSpace();
        literal("<!DOCTYPE boost_serialization>");
        skipSpace();
        literal(R"(<boost_serialization signature="serialization::archive" version=")");
        checkLibraryVersion(digits(0xFFFF));
        literal(R"(">)");
    }
    std::pair<std::string, std::uint64_t> newPointer() override {
        skipSpace();
        literal("<");
        literal(kEventArchiveElement);
        literal(R"( class_id="0" class_name=")");
        std::string name;
        while (peek() != '"') {
            if (atEnd() || name.size() >= kMaxClassName) {
                refuse();
            }
            name += take(1)[0];
        }
        literal(R"(" tracking_level="1" version=")");
        const std::uint64_t version = digits(0xFFFFFFFF);
        literal(R"(" object_id="_0">)");
        return {std::move(name), version};
    }
    void objectStart(std::string_view name, int classId) override {
        skipSpace();
        literal("<");
        literal(name);
        literal(R"( class_id=")");
        if (digits(0x7FFF) != static_cast<std::uint64_t>(classId)) {
            refuse();
        }
        literal(R"(" tracking_level="0" version=")");
        digits(0xFFFFFFFF);
        literal(R"(">)");
    }
    void objectEnd(std::string_view name) override { closeTag(name); }
    std::uint64_t count(std::string_view name, Element) override {
        openTag(name);
        const std::uint64_t n = digits(std::numeric_limits<std::size_t>::max());
        closeTagHere(name);
        if (n > left()) {
            refuse();
        }
        return n;
    }
    void itemVersion() override {
        openTag("item_version");
        if (digits(0xFFFFFFFF) != 0) {
            refuse();
        }
        closeTagHere("item_version");
    }
    void units(std::string_view wrapper, std::uint64_t n) override {
        if (n > left()) {
            refuse();
        }
        if (!wrapper.empty()) {
            openTag(wrapper);
        }
        for (std::uint64_t i = 0; i < n; ++i) {
            openTag("item");
            digits(0xFFFF);
            closeTagHere("item");
        }
        if (!wrapper.empty()) {
            closeTag(wrapper);
        }
    }
    void character(std::string_view name) override {
        openTag(name);
        if (peek() == '-') {
            take(1);
            digits(128);
        } else {
            digits(255);
        }
        closeTagHere(name);
    }
    // Text up to the closing tag: no '<', and '&' only in the five entities
    // the library writes.
    void utf8Text(std::string_view name) override {
        openTag(name);
        while (peek() != '<') {
            if (atEnd()) {
                refuse();
            }
            if (take(1)[0] == '&') {
                entity();
            }
        }
        closeTagHere(name);
    }
    void pointerEnd() override { closeTag(kEventArchiveElement); }
    void end() override {
        closeTag("boost_serialization");
        skipSpace();
        if (!atEnd()) {
            refuse();
        }
    }

  private:
    void skipSpace() {
        while (peek() == ' ' || peek() == '\t' || peek() == '\n' || peek() == '\r') {
            take(1);
        }
    }
    void openTag(std::string_view name) {
        skipSpace();
        literal("<");
        literal(name);
        literal(">");
    }
    void closeTagHere(std::string_view name) {
        literal("</");
        literal(name);
        literal(">");
    }
    void closeTag(std::string_view name) {
        skipSpace();
        closeTagHere(name);
    }
    // Decimal digits directly, at most `max`.
    std::uint64_t digits(std::uint64_t max) {
        if (peek() < '0' || peek() > '9') {
            refuse();
        }
        std::uint64_t value = 0;
        while (peek() >= '0' && peek() <= '9') {
            const unsigned digit = static_cast<unsigned>(take(1)[0] - '0');
            if (value > (max - digit) / 10) {
                refuse();
            }
            value = value * 10 + digit;
        }
        return value;
    }
    // The rest of an entity whose '&' was read.
    void entity() {
        for (std::string_view name : {"lt;", "gt;", "amp;", "quot;", "apos;"}) {
            if (lookingAt(name)) {
                take(name.size());
                return;
            }
        }
        refuse();
    }
};

// One event behind a `const BaseEvent*`, as this library writes it: the
// pointer's class (one of the two events), the base part (the user tags),
// then the event's own fields. `polymorphic`: the line is UTF-8 text.
void checkEvent(Scanner& scanner, bool polymorphic) {
    scanner.header();
    const auto [name, version] = scanner.newPointer();
    const bool keyPress = name == kKeyPressKey;
    if (!keyPress && name != kEchoKey) {
        refuse();
    }
    const std::string_view base = keyPress ? "KeyPressEvent" : "EchoEvent";
    scanner.objectStart(base, 1);
    const std::uint64_t tags = scanner.count("tagCount", Element::tag);
    for (std::uint64_t i = 0; i < tags; ++i) {
        const std::uint64_t length = scanner.count("tagLength", Element::unit);
        if (length > 0) {
            scanner.units("tag", length);
        }
    }
    scanner.objectEnd(base);
    if (keyPress) {
        if (version == 1) {
            scanner.character("ch_");
        }
    } else if (polymorphic) {
        scanner.utf8Text("lineContent");
    } else {
        scanner.objectStart("lineContent", 2);
        const std::uint64_t n = scanner.count("count", Element::unit);
        scanner.itemVersion();
        scanner.units("", n);
        scanner.objectEnd("lineContent");
    }
    scanner.pointerEnd();
    scanner.end();
}

template <class ScannerType>
bool check(std::string_view bytes, bool polymorphic) {
    ScannerType scanner(bytes);
    try {
        checkEvent(scanner, polymorphic);
    } catch (const Refused&) {
        return false;
    }
    return true;
}

bool checkKind(EventArchiveKind kind, std::string_view bytes) {
    switch (kind) {
        case EventArchiveKind::binary:
            return check<BinaryScanner>(bytes, false);
        case EventArchiveKind::text:
            return check<TextScanner>(bytes, false);
        case EventArchiveKind::xml:
            return check<XmlScanner>(bytes, false);
        case EventArchiveKind::polymorphicBinary:
            return check<BinaryScanner>(bytes, true);
        case EventArchiveKind::polymorphicText:
            return check<TextScanner>(bytes, true);
        case EventArchiveKind::polymorphicXml:
            return check<XmlScanner>(bytes, true);
    }
    return false;
}

template <class Archive, class Reader = Archive>
std::unique_ptr<BaseEvent> restore(std::string_view bytes) {
    std::istringstream in{std::string(bytes)};
    Archive archive(in);
    Reader& reader = archive;
    BaseEvent* raw = nullptr;
    reader >> bs::make_nvp(kEventArchiveElement, raw);
    std::unique_ptr<BaseEvent> event(raw);
    // The check let through only these two classes; make sure of it.
    if (!event) {
        return nullptr;
    }
    const BaseEvent& restored = *event;
    if (typeid(restored) != typeid(KeyPressEvent) && typeid(restored) != typeid(EchoEvent)) {
        return nullptr;
    }
    return event;
}

}  // namespace

bool detail::checkEventArchive(EventArchiveKind kind, std::string_view bytes) noexcept {
    try {
        return checkKind(kind, bytes);
    } catch (...) {
        // Nothing but Refused is thrown inside; anything else refuses too.
        return false;
    }
}

std::unique_ptr<BaseEvent> loadEventFromArchive(EventArchiveKind kind,
                                                std::string_view bytes) noexcept {
    try {
        if (!detail::checkEventArchive(kind, bytes)) {
            return nullptr;
        }
        switch (kind) {
            case EventArchiveKind::binary:
                return restore<ba::binary_iarchive>(bytes);
            case EventArchiveKind::text:
                return restore<ba::text_iarchive>(bytes);
            case EventArchiveKind::xml:
                return restore<ba::xml_iarchive>(bytes);
            case EventArchiveKind::polymorphicBinary:
                return restore<ba::polymorphic_binary_iarchive, ba::polymorphic_iarchive>(bytes);
            case EventArchiveKind::polymorphicText:
                return restore<ba::polymorphic_text_iarchive, ba::polymorphic_iarchive>(bytes);
            case EventArchiveKind::polymorphicXml:
                return restore<ba::polymorphic_xml_iarchive, ba::polymorphic_iarchive>(bytes);
        }
    } catch (...) {
        // A refused archive: the caller gets no event.
    }
    return nullptr;
}

}  // namespace services::io
