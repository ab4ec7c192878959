// What the archives of the command-window events hold: the fields, their
// names and order, the key's character form, the line's collection form,
// class versions and object tracking.

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include <boost/serialization/vector.hpp>

#include "archive_support.hpp"

using namespace archivetest;
using services::io::EchoEvent;
using services::io::KeyPressEvent;

namespace {

const std::string kKeyPressPointer = " 0 27 services::io::KeyPressEvent 1 1\n";
const std::string kEchoPointer = " 0 23 services::io::EchoEvent 1 1\n";

std::string textOfPointer(const BaseEvent& event) {
    return writePointer(EventArchiveKind::text, event);
}

// The key is stored as the archive stores a char: in text archives the
// byte read as a signed 8-bit number, in decimal.
TEST(ArchiveFormat, KeyInTextArchives) {
    const struct {
        char key;
        const char* stored;
    } cases[] = {{static_cast<char>(0xE9), "-23"},
                 {13, "13"},
                 {0, "0"},
                 {static_cast<char>(0x80), "-128"},
                 {0x7F, "127"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.stored);
        // Object id 0; base part untracked, class version 3, no tags; the key.
        EXPECT_EQ(textOfPointer(KeyPressEvent(c.key)),
                  textHeader() + kKeyPressPointer + "0 0 3 0 " + c.stored + "\n");
    }
}

TEST(ArchiveFormat, KeyPressWrittenDirectlyInText) {
    const KeyPressEvent key(static_cast<char>(0xE9));
    const std::string text =
        write(EventArchiveKind::text, [&](auto& archive) { archive << bs::make_nvp("key", key); });
    // Tracked, class version 1, object id 0, then the fields.
    EXPECT_EQ(text, textHeader() + " 1 1\n0 0 3 0 -23\n");
}

TEST(ArchiveFormat, KeyInBinaryArchiveIsOneRawByte) {
    const std::string bytes = writePointer(EventArchiveKind::binary, KeyPressEvent(char(0xE9)));
    ASSERT_FALSE(bytes.empty());
    EXPECT_EQ(static_cast<unsigned char>(bytes.back()), 0xE9);
    // ... right after the base part's eight-byte tag count of 0.
    EXPECT_EQ(bytes.substr(bytes.size() - 9, 8), std::string(8, '\0'));
}

TEST(ArchiveFormat, BinaryLayoutOfAKeyPressBehindAPointer) {
    const std::string bytes = writePointer(EventArchiveKind::binary, KeyPressEvent('A'));
    std::string expected;
    auto put = [&expected](const auto& value) {
        expected.append(reinterpret_cast<const char*>(&value), sizeof(value));
    };
    put(std::size_t{22});
    expected += "serialization::archive";
    put(static_cast<std::uint16_t>(static_cast<unsigned>(ba::BOOST_ARCHIVE_VERSION())));
    expected += std::string{sizeof(int), sizeof(long), sizeof(float), sizeof(double)};
    put(int{1});
    put(std::int16_t{0});  // class id of the pointer's class
    put(std::size_t{27});
    expected += "services::io::KeyPressEvent";
    put(std::int8_t{1});    // tracked
    put(std::uint32_t{1});  // class version
    put(std::uint32_t{0});  // object id
    put(std::int8_t{0});    // base part: not tracked
    put(std::uint32_t{3});  // base part: class version
    put(std::size_t{0});    // no user tags
    expected += 'A';
    EXPECT_EQ(bytes, expected);
}

TEST(ArchiveFormat, EchoLineInTextArchive) {
    // Base part; then the line's class information (untracked, version 0),
    // count, item version 0 and one item per unit.
    EXPECT_EQ(textOfPointer(EchoEvent(u"h\u00e9")),
              textHeader() + kEchoPointer + "0 0 3 0 0 0 2 0 104 233\n");
    EXPECT_EQ(textOfPointer(EchoEvent(u"")), textHeader() + kEchoPointer + "0 0 3 0 0 0 0 0\n");
    EXPECT_EQ(textOfPointer(EchoEvent(u"\U0001F600")),
              textHeader() + kEchoPointer + "0 0 3 0 0 0 2 0 55357 56832\n");
}

TEST(ArchiveFormat, EchoLineInPolymorphicArchivesIsUtf8) {
    const EchoEvent echo(u"h\u00e9");
    EXPECT_EQ(writePointer(EventArchiveKind::polymorphicText, echo),
              textHeader() + kEchoPointer + "0 0 3 0 3 h\xC3\xA9\n");
    EXPECT_EQ(writePointer(EventArchiveKind::polymorphicText, EchoEvent(u"")),
              textHeader() + kEchoPointer + "0 0 3 0 0 \n");
    const std::string binary = writePointer(EventArchiveKind::polymorphicBinary, echo);
    std::string tail;
    const std::size_t length = 3;
    tail.append(reinterpret_cast<const char*>(&length), sizeof(length));
    tail += "h\xC3\xA9";
    EXPECT_EQ(binary.substr(binary.size() - tail.size()), tail);
}

TEST(ArchiveFormat, UserTagsInTextArchive) {
    EchoEvent echo(u"x");
    echo.addUserTag(u"ab");
    echo.addUserTag(u"");
    // Tag count, then each tag's length and units.
    EXPECT_EQ(textOfPointer(echo), textHeader() + kEchoPointer + "0 0 3 2 2 97 98 0 0 0 1 0 120\n");
}

TEST(ArchiveFormat, XmlArchivesNameEveryField) {
    EchoEvent echo(u"h\u00e9");
    echo.addUserTag(u"t");
    EXPECT_EQ(writePointer(EventArchiveKind::xml, echo),
              xmlHeader() +
                  "<event class_id=\"0\" class_name=\"services::io::EchoEvent\" "
                  "tracking_level=\"1\" version=\"1\" object_id=\"_0\">\n"
                  "\t<EchoEvent class_id=\"1\" tracking_level=\"0\" version=\"3\">\n"
                  "\t\t<tagCount>1</tagCount>\n"
                  "\t\t<tagLength>1</tagLength>\n"
                  "\t\t<tag>\n"
                  "\t\t\t<item>116</item>\n"
                  "\t\t</tag>\n"
                  "\t</EchoEvent>\n"
                  "\t<lineContent class_id=\"2\" tracking_level=\"0\" version=\"0\">\n"
                  "\t\t<count>2</count>\n"
                  "\t\t<item_version>0</item_version>\n"
                  "\t\t<item>104</item>\n"
                  "\t\t<item>233</item>\n"
                  "\t</lineContent>\n"
                  "</event>\n"
                  "</boost_serialization>\n\n");
    EXPECT_EQ(writePointer(EventArchiveKind::xml, KeyPressEvent(static_cast<char>(0xE9))),
              xmlHeader() +
                  "<event class_id=\"0\" class_name=\"services::io::KeyPressEvent\" "
                  "tracking_level=\"1\" version=\"1\" object_id=\"_0\">\n"
                  "\t<KeyPressEvent class_id=\"1\" tracking_level=\"0\" version=\"3\">\n"
                  "\t\t<tagCount>0</tagCount>\n"
                  "\t</KeyPressEvent>\n"
                  "\t<ch_>-23</ch_>\n"
                  "</event>\n"
                  "</boost_serialization>\n\n");
    EXPECT_EQ(writePointer(EventArchiveKind::polymorphicXml, EchoEvent(u"a<&>\"'")),
              xmlHeader() +
                  "<event class_id=\"0\" class_name=\"services::io::EchoEvent\" "
                  "tracking_level=\"1\" version=\"1\" object_id=\"_0\">\n"
                  "\t<EchoEvent class_id=\"1\" tracking_level=\"0\" version=\"3\">\n"
                  "\t\t<tagCount>0</tagCount>\n"
                  "\t</EchoEvent>\n"
                  "\t<lineContent>a&lt;&amp;&gt;&quot;&apos;</lineContent>\n"
                  "</event>\n"
                  "</boost_serialization>\n\n");
}

// The line takes the place of a std::vector<uint16_t> of its units, in the
// library's own collection form.
TEST(ArchiveFormat, LineIsStoredInTheCollectionFormOfAUnitVector) {
    const std::vector<std::uint16_t> units = {104, 233, 0xD83D, 0xDE00, 0};
    const std::u16string line(units.begin(), units.end());
    for (EventArchiveKind kind : {EventArchiveKind::binary, EventArchiveKind::text}) {
        SCOPED_TRACE(kindName(kind));
        const std::string header = write(kind, [](auto&) {});
        const std::string vector =
            write(kind, [&](auto& archive) { archive << bs::make_nvp("units", units); });
        const std::string body = vector.substr(header.size());
        const std::string event = writePointer(kind, EchoEvent(line));
        ASSERT_GT(event.size(), body.size());
        EXPECT_EQ(event.substr(event.size() - body.size()), body);
    }
}

TEST(ArchiveFormat, OneObjectTwiceIsStoredOnce) {
    const EchoEvent echo(u"hi");
    // The second pointer: a reference to class 0 and to object 0.
    EXPECT_EQ(writePointers(EventArchiveKind::text, {&echo, &echo}),
              textHeader() + kEchoPointer + "0 0 3 0 0 0 2 0 104 105 0 0\n");
    const std::string once = writePointer(EventArchiveKind::binary, echo);
    const std::string twice = writePointers(EventArchiveKind::binary, {&echo, &echo});
    EXPECT_EQ(twice.substr(0, once.size()), once);
    EXPECT_EQ(twice.substr(once.size()), std::string(6, '\0'));
}

// A key-press archive of another class version holds no key: reading it
// leaves the key as it was (0 for an event restored through a pointer).
TEST(ArchiveFormat, KeyIsReadOnlyForClassVersionOne) {
    for (const char* version : {"0", "2"}) {
        SCOPED_TRACE(version);
        // Then an echo event (class id 2, object id 1) with an empty line.
        const std::string text = textHeader() + " 0 27 services::io::KeyPressEvent 1 " + version +
                                 "\n0 0 3 0 2 23 services::io::EchoEvent 1 1\n1 0 0 0 0 0\n";
        const auto events = readPointers(EventArchiveKind::text, text, 2);
        const auto* key = dynamic_cast<const KeyPressEvent*>(events.at(0).get());
        ASSERT_NE(key, nullptr);
        EXPECT_EQ(key->getchar(), 0);
        // What follows is read from where the key-press event ended.
        const auto* echo = dynamic_cast<const EchoEvent*>(events.at(1).get());
        ASSERT_NE(echo, nullptr);
        EXPECT_EQ(echo->getLineContent(), u"");
    }
    KeyPressEvent target('x');
    read(EventArchiveKind::text, textHeader() + " 1 0\n0 0 3 0\n",
         [&](auto& archive) { archive >> bs::make_nvp("key", target); });
    EXPECT_EQ(target.getchar(), 'x');
}

TEST(ArchiveFormat, EchoLineIsReadWhateverTheClassVersion) {
    const std::string text =
        textHeader() + " 0 23 services::io::EchoEvent 1 0\n0 0 3 0 0 0 1 0 65\n";
    const auto events = readPointers(EventArchiveKind::text, text, 1);
    const auto* echo = dynamic_cast<const EchoEvent*>(events.at(0).get());
    ASSERT_NE(echo, nullptr);
    EXPECT_EQ(echo->getLineContent(), u"A");
}

}  // namespace
