// Archives from a peer: the guarded reader restores the two events from
// what this library writes and refuses everything else without a crash or
// a huge allocation; the events' own readers never reserve by a count.

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include <boost/archive/archive_exception.hpp>

#include "archive_support.hpp"
#include "services/io/streams/event_archive_reader.hpp"

using namespace archivetest;
using services::io::EchoEvent;
using services::io::KeyPressEvent;
using services::io::loadEventFromArchive;

namespace {

// Offsets in a binary archive: the header (signature, version, native
// sizes), then the pointer's class id and the length of its class name.
constexpr std::size_t kBinaryHeader = 8 + 22 + 2 + 4 + 4;
// Offset 40: the signature's length (8), its 22 characters, the library version (2), four native
// sizes (1 each) and the int 1 that shows the byte order (4). The class id takes two bytes, so the
// class name's length follows at 42 and the name itself at 50.
constexpr std::size_t kClassIdAt = kBinaryHeader;
constexpr std::size_t kClassNameLengthAt = kBinaryHeader + 2;
constexpr std::size_t kLibraryVersionAt = 8 + 22;

// Overwrites sizeof(T) bytes in the machine's own byte order, so the type of `value` decides how
// much of the field changes: a std::uint64_t replaces a whole count, a std::uint8_t only one byte.
// There is no bounds check; `at + sizeof(value)` must not pass the end of `bytes`.
template <class T>
std::string patched(std::string bytes, std::size_t at, T value) {
    std::memcpy(bytes.data() + at, &value, sizeof(value));
    return bytes;
}

// Changes the first occurrence only, so `from` has to be long enough to hit the intended field. If
// it is not found, the test fails but goes on with the unchanged text; that keeps a case whose
// pattern no longer matches the writer's output from passing unnoticed.
std::string replaced(std::string text, const std::string& from, const std::string& to) {
    const std::size_t at = text.find(from);
    EXPECT_NE(at, std::string::npos) << from;
    if (at != std::string::npos) {
        text.replace(at, from.size(), to);
    }
    return text;
}

// Refused by the check itself, and so by the guarded reader.
bool refused(EventArchiveKind kind, const std::string& bytes) {
    // True only when both layers refuse. If the check accepts the bytes, the reader is not called
    // and the result is false, so a false result does not prove that an event was restored.
    return !services::io::detail::checkEventArchive(kind, bytes) &&
           loadEventFromArchive(kind, bytes) == nullptr;
}

TEST(ArchiveGuardedLoad, RestoresBothEventsFromEveryKind) {
    for (EventArchiveKind kind : kAllKinds) {
        SCOPED_TRACE(kindName(kind));
        // The last key is negative where char is signed: text archives hold it as -23 and binary
        // ones as the byte 0xE9, and both have to come back as the same char.
        for (char key : {'\0', '\r', 'q', static_cast<char>(0xE9)}) {
            const auto event = loadEventFromArchive(kind, writePointer(kind, KeyPressEvent(key)));
            // The cast gives null both for a refused archive and for an event of the wrong class,
            // so the one assertion below covers both.
            const auto* restored = dynamic_cast<const KeyPressEvent*>(event.get());
            ASSERT_NE(restored, nullptr);
            EXPECT_EQ(restored->getchar(), key);
        }
        // The three lines are an empty one (count 0), one with markup characters, a surrogate pair
        // and a line end, and a long one. The long line takes 10000 bytes as 16-bit units but
        // 15000 as UTF-8, three for each character, so a limit derived from the input size has to
        // suit both forms.
        for (const std::u16string& line :
             {std::u16string(), std::u16string(u"caf\u00e9 <&> \U0001F600\n"),
              std::u16string(5000, u'\u4e00')}) {
            EchoEvent echo(line);
            echo.addUserTag(u"tag \u00e9");
            const auto event = loadEventFromArchive(kind, writePointer(kind, echo));
            const auto* restored = dynamic_cast<const EchoEvent*>(event.get());
            ASSERT_NE(restored, nullptr);
            EXPECT_EQ(restored->getLineContent(), line);
            EXPECT_EQ(restored->getUserTags(), echo.getUserTags());
        }
    }
}

TEST(ArchiveGuardedLoad, KeyOfAnotherClassVersionIsNotRead) {
    // Class version 0 in the class information; then object id 0, base part untracked at version
    // 3, and no tags. The record ends there, without a key.
    const std::string text = textHeader() + " 0 27 services::io::KeyPressEvent 1 0\n0 0 3 0\n";
    const auto event = loadEventFromArchive(EventArchiveKind::text, text);
    const auto* restored = dynamic_cast<const KeyPressEvent*>(event.get());
    ASSERT_NE(restored, nullptr);
    EXPECT_EQ(restored->getchar(), 0);
    // ... and a key where the class version has none is trailing data.
    EXPECT_TRUE(refused(EventArchiveKind::text, replaced(text, "0 0 3 0\n", "0 0 3 0 65\n")));
}

// Every cut of an archive is refused, except (text, xml) cuts that drop
// only trailing white space, and (text) cuts inside the last number, which
// leave a shorter number there.
TEST(ArchiveGuardedLoad, TruncatedArchivesAreRefused) {
    EchoEvent echo(u"truncated \u00e9");
    echo.addUserTag(u"t");
    const std::vector<const BaseEvent*> events = {&echo};
    for (EventArchiveKind kind : kAllKinds) {
        SCOPED_TRACE(kindName(kind));
        const std::string whole = writePointers(kind, events);
        const bool binary =
            kind == EventArchiveKind::binary || kind == EventArchiveKind::polymorphicBinary;
        // In a binary archive the last byte belongs to a field, so the whole length counts. The
        // others end in white space, which the reader does not need; `content` is the length
        // without it.
        const std::size_t content = binary ? whole.size() : whole.find_last_not_of(" \t\r\n") + 1;
        const bool text =
            kind == EventArchiveKind::text || kind == EventArchiveKind::polymorphicText;
        // The loop stops before the start of the last number in text archives: the line ends in
        // the unit 233, and a cut to 23 would still be well formed. In polymorphic text the last
        // space is the one inside the line, stored as 12 bytes of UTF-8, so changing the line's
        // wording moves this limit.
        const std::size_t mustHave = text ? whole.find_last_of(' ') + 1 : content;
        for (std::size_t n = 0; n < mustHave; ++n) {
            EXPECT_TRUE(refused(kind, whole.substr(0, n))) << "cut at " << n;
        }
        // Counterpart of the loop: with only the trailing white space gone the archive is
        // accepted, which shows that the refusals above come from the cuts.
        EXPECT_FALSE(refused(kind, whole.substr(0, content)));
    }
}

TEST(ArchiveGuardedLoad, HugeCountsAreRefusedInBinary) {
    const std::string key = writePointer(EventArchiveKind::binary, KeyPressEvent('k'));
    // The line is empty so that its count is the last field and can be patched at eight bytes from
    // the end; with units behind it the offset would shift by two bytes for each.
    const std::string echo = writePointer(EventArchiveKind::binary, EchoEvent(u""));
    const std::string polymorphicEcho =
        writePointer(EventArchiveKind::polymorphicBinary, EchoEvent(u""));
    // Values that break careless arithmetic: 2^32 becomes 0 when narrowed to 32 bits, 2^62
    // two-byte units make 2^63 bytes, beyond a signed 64-bit size, and 2^64-1 wraps to 0 when one
    // is added.
    const std::uint64_t huge[] = {std::uint64_t{1} << 32, std::uint64_t{1} << 62,
                                  ~std::uint64_t{0}};
    for (std::uint64_t count : huge) {
        SCOPED_TRACE(count);
        // The tag count (before the key), the line's count (the last field).
        EXPECT_TRUE(refused(EventArchiveKind::binary, patched(key, key.size() - 9, count)));
        EXPECT_TRUE(refused(EventArchiveKind::binary, patched(echo, echo.size() - 8, count)));
        EXPECT_TRUE(refused(EventArchiveKind::binary, patched(key, kClassNameLengthAt, count)));
        // The length of the line's UTF-8 text (the last field).
        EXPECT_TRUE(refused(EventArchiveKind::polymorphicBinary,
                            patched(polymorphicEcho, polymorphicEcho.size() - 8, count)));
    }
    // One more unit than the input holds.
    EXPECT_TRUE(
        refused(EventArchiveKind::binary, patched(echo, echo.size() - 8, std::uint64_t{1})));
}

TEST(ArchiveGuardedLoad, HugeCountsAreRefusedInTextAndXml) {
    const std::string text = writePointer(EventArchiveKind::text, EchoEvent(u"ab"));
    // The first count is just one too many for the two units; the third is 2^64-1, and the last
    // does not fit 64 bits at all, so its digits cannot simply be accumulated.
    for (const char* count :
         {"3", "1000000000000", "18446744073709551615", "99999999999999999999999999"}) {
        SCOPED_TRACE(count);
        EXPECT_TRUE(refused(EventArchiveKind::text,
                            replaced(text, " 2 0 97 98", std::string(" ") + count + " 0 97 98")));
        // The same value as tag count. With 3, the numbers 0 0 2 0 97 98 that follow would be
        // taken as two empty tags and one tag of the units 0 and 97, leaving only 98 where the
        // line's class information and count belong.
        EXPECT_TRUE(refused(EventArchiveKind::text,
                            replaced(text, "0 0 3 0 ", std::string("0 0 3 ") + count + " ")));
        EXPECT_TRUE(refused(EventArchiveKind::text,
                            replaced(text, "23 services", std::string(count) + " services")));
        // Here the count disagrees with the number of item elements: two are present whatever the
        // count says.
        const std::string xml = writePointer(EventArchiveKind::xml, EchoEvent(u"ab"));
        EXPECT_TRUE(refused(
            EventArchiveKind::xml,
            replaced(xml, "<count>2</count>", std::string("<count>") + count + "</count>")));
    }
}

TEST(ArchiveGuardedLoad, OnlyTheTwoEventClassesAreRestored) {
    const std::string text = writePointer(EventArchiveKind::text, KeyPressEvent('k'));
    // A wrong last letter, a length that cuts the name one character short, the base class, a
    // longer name that starts with a permitted one, and an empty name. The base class has a
    // registered export key, so being known to the library is not enough to be accepted.
    for (const char* name :
         {"27 services::io::KeyPressEvenX", "26 services::io::KeyPressEvent",
          "40 foundation::msg_svc::eventmgr::BaseEvent", "28 services::io::KeyPressEvents", "0 "}) {
        SCOPED_TRACE(name);
        EXPECT_TRUE(refused(EventArchiveKind::text,
                            replaced(text, "27 services::io::KeyPressEvent", name)));
    }
    const std::string binary = writePointer(EventArchiveKind::binary, KeyPressEvent('k'));
    std::string other = binary;
    // Skips the eight-byte length and the 14 characters of "services::io::", which leaves the
    // length field valid and changes only the name.
    other[kClassNameLengthAt + 8 + 14] = 'X';  // "services::io::Xey..."
    EXPECT_TRUE(refused(EventArchiveKind::binary, other));
    // Only the class_name attribute changes, to a permitted class; the elements inside are still
    // those of a key press, so name and content must agree.
    const std::string xml = writePointer(EventArchiveKind::xml, KeyPressEvent('k'));
    EXPECT_TRUE(refused(EventArchiveKind::xml,
                        replaced(xml, "services::io::KeyPressEvent", "services::io::EchoEvent")));
}

TEST(ArchiveGuardedLoad, UnregisteredClassRaisesTheLibrarysException) {
    const std::string text = replaced(writePointer(EventArchiveKind::text, KeyPressEvent('k')),
                                      "services::io::KeyPressEvent", "services::io::KeyPressEvenX");
    // Caught by hand instead of with EXPECT_THROW because the exception's code matters too: the
    // same type also reports other archive errors.
    try {
        readPointers(EventArchiveKind::text, text, 1);
        FAIL() << "no exception";
    } catch (const boost::archive::archive_exception& error) {
        EXPECT_EQ(error.code, boost::archive::archive_exception::unregistered_class);
    }
}

TEST(ArchiveGuardedLoad, MalformedBinaryArchivesAreRefused) {
    const std::string key = writePointer(EventArchiveKind::binary, KeyPressEvent('k'));
    const unsigned newest = static_cast<unsigned>(ba::BOOST_ARCHIVE_VERSION());
    // Each case damages one field of a valid archive. Counted from the end of the 27-character
    // class name, the tracking flag is at +0, the class version at +1, the object id at +5 and the
    // base part's tracking flag at +9; the object id is thus at 42 + 8 + 27 + 5 = 82. The int
    // 0x01000000 is what the byte-order mark 1 looks like when its bytes are reversed.
    const struct {
        const char* what;
        std::string bytes;
    } cases[] = {
        {"newer library", patched(key, kLibraryVersionAt, static_cast<std::uint8_t>(newest + 1))},
        {"older library", patched(key, kLibraryVersionAt, std::uint8_t{7})},
        {"signature", patched(key, 8, 'S')},
        {"size of long", patched(key, kLibraryVersionAt + 3, std::uint8_t{4})},
        {"byte order", patched(key, kLibraryVersionAt + 6, int{0x01000000})},
        {"class id", patched(key, kClassIdAt, std::int16_t{1})},
        {"negative class id", patched(key, kClassIdAt, std::int16_t{-1})},
        {"untracked pointer", patched(key, kClassNameLengthAt + 8 + 27, std::int8_t{0})},
        {"tracking flag 2", patched(key, kClassNameLengthAt + 8 + 27, std::int8_t{2})},
        {"object id", patched(key, kClassNameLengthAt + 8 + 27 + 5, std::uint32_t{1})},
        {"tracked base part", patched(key, kClassNameLengthAt + 8 + 27 + 9, std::int8_t{1})},
        {"trailing byte", key + 'x'},
        {"empty", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_TRUE(refused(EventArchiveKind::binary, c.bytes));
    }
    // The same bytes as another kind.
    EXPECT_TRUE(refused(EventArchiveKind::text, key));
    EXPECT_TRUE(refused(EventArchiveKind::xml, key));
    EXPECT_TRUE(refused(EventArchiveKind::binary,
                        writePointer(EventArchiveKind::text, KeyPressEvent('k'))));
    // A polymorphic archive holds the line as UTF-8, not as units.
    EXPECT_TRUE(refused(EventArchiveKind::binary,
                        writePointer(EventArchiveKind::polymorphicBinary, EchoEvent(u"x"))));
}

TEST(ArchiveGuardedLoad, MalformedTextAndXmlArchivesAreRefused) {
    const std::string text = writePointer(EventArchiveKind::text, KeyPressEvent('k'));
    const std::string xml = writePointer(EventArchiveKind::xml, EchoEvent(u"ab"));
    const std::string pxml = writePointer(EventArchiveKind::polymorphicXml, EchoEvent(u"ab"));
    // The key 'k' is stored as 107. The cases take it out of the range of a char (256, -129),
    // spell it in ways the writer does not (+107, 1x7) or alter the flags and ids before it; 65536
    // is the first value too large for a 16-bit unit. A numeric reference such as &#65; is refused
    // as well, although it is legal XML.
    const struct {
        EventArchiveKind kind;
        std::string bytes;
    } cases[] = {
        {EventArchiveKind::text, replaced(text, "0 0 3 0 107", "0 0 3 0 256")},
        {EventArchiveKind::text, replaced(text, "0 0 3 0 107", "0 0 3 0 -129")},
        {EventArchiveKind::text, replaced(text, "0 0 3 0 107", "0 0 3 0 +107")},
        {EventArchiveKind::text, replaced(text, "0 0 3 0 107", "0 0 3 0 1x7")},
        {EventArchiveKind::text, replaced(text, "0 0 3 0 107", "0 1 3 0 107")},
        {EventArchiveKind::text, replaced(text, "0 0 3 0 107", "1 0 3 0 107")},
        {EventArchiveKind::text, replaced(text, "KeyPressEvent 1 1", "KeyPressEvent 2 1")},
        {EventArchiveKind::text, replaced(text, "27 services", "27\tservices")},
        {EventArchiveKind::text, replaced(text, "archive 1", "archive 9")},
        {EventArchiveKind::text, text + " 0"},
        {EventArchiveKind::xml, replaced(xml, "<item>97</item>", "<item>65536</item>")},
        {EventArchiveKind::xml, replaced(xml, "<item>97</item>", "<iten>97</iten>")},
        {EventArchiveKind::xml, replaced(xml, "class_id=\"2\"", "class_id=\"7\"")},
        {EventArchiveKind::xml, replaced(xml, "object_id=\"_0\"", "object_id=\"_1\"")},
        {EventArchiveKind::xml, replaced(xml, "</boost_serialization>", "")},
        {EventArchiveKind::xml, xml + "<x/>"},
        {EventArchiveKind::polymorphicXml, replaced(pxml, ">ab<", ">a&b<")},
        {EventArchiveKind::polymorphicXml, replaced(pxml, ">ab<", ">a&#65;b<")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.bytes);
        EXPECT_TRUE(refused(c.kind, c.bytes));
    }
}

// Reading an event with the library's own readers: a forged count ends in
// the library's exception at the end of the input, having held no more than
// the input gave. (Read into an existing event: a pointer that fails to load
// is not released by the library.)
TEST(ArchiveGuardedLoad, ForgedCountsEndInAnArchiveException) {
    const EchoEvent echo(u"ab");
    // Written as an object, not behind a pointer, so the archive has no class name, and only
    // `readInto` with its local target can read it back.
    const auto direct = [&](EventArchiveKind kind) {
        return write(kind, [&](auto& archive) { archive << bs::make_nvp("echo", echo); });
    };
    const auto readInto = [](EventArchiveKind kind, const std::string& bytes) {
        EchoEvent target;
        read(kind, bytes, [&](auto& archive) { archive >> bs::make_nvp("echo", target); });
    };
    const std::string binary = direct(EventArchiveKind::binary);
    // Reserving 2^40 two-byte units would ask for 2 TiB.
    const std::uint64_t huge = std::uint64_t{1} << 40;
    // The line's count (before its two units), the tag count (before the
    // line's class information and count).
    EXPECT_THROW(readInto(EventArchiveKind::binary, patched(binary, binary.size() - 4 - 8, huge)),
                 boost::archive::archive_exception);
    // The tag count starts 25 bytes before the end: two units (4), the line's count (8), its class
    // information of a one-byte tracking flag and a four-byte version (5), and the tag count
    // itself (8).
    EXPECT_THROW(
        readInto(EventArchiveKind::binary, patched(binary, binary.size() - 4 - 8 - 5 - 8, huge)),
        boost::archive::archive_exception);
    const std::string text = direct(EventArchiveKind::text);
    EXPECT_THROW(
        readInto(EventArchiveKind::text, replaced(text, " 2 0 97 98", " 1000000000000 0 97 98")),
        boost::archive::archive_exception);
    EXPECT_THROW(readInto(EventArchiveKind::text, replaced(text, "0 3 0 ", "0 3 1000000000000 ")),
                 boost::archive::archive_exception);
}

}  // namespace
