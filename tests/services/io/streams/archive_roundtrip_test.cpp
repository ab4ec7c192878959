// The command-window events through every archive kind: restored through a
// BaseEvent pointer and directly, with their keys, lines and user tags.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include <boost/serialization/extended_type_info.hpp>

#include "archive_support.hpp"

using namespace archivetest;
using services::io::EchoEvent;
using services::io::KeyPressEvent;

namespace {

// Both ends of the signed and unsigned 8-bit ranges. Read as signed numbers, the last three are
// -128, -23 and -1; -1 is also the usual end-of-file value, which a reader must not confuse with a
// key.
const char kKeys[] = {
    0, 13, 'a', 0x7F, static_cast<char>(0x80), static_cast<char>(0xE9), static_cast<char>(0xFF)};

// Lines whose 16-bit units every archive kind keeps exactly.
const std::u16string kLines[] = {
    u"",
    u"plain ascii",
    u"line end kept\n",
    u"caf\u00e9 \u65e5\u672c\u8a9e",
    u"surrogate pair \U0001F600",
    u"markup <a href=\"x\">&amp;</a> 'q'",
    u"  leading and trailing blanks  ",
};

std::string describe(EventArchiveKind kind) {
    return std::string("archive kind ") + kindName(kind);
}

TEST(ArchiveRoundTrip, KeyPressThroughBasePointerInEveryKind) {
    for (EventArchiveKind kind : kAllKinds) {
        for (char key : kKeys) {
            SCOPED_TRACE(describe(kind) + ", key " + std::to_string(static_cast<int>(key)));
            const KeyPressEvent written(key);
            // Only a BaseEvent is handed over on either side; the class name in the archive has to
            // select the class to create, which the cast below verifies.
            const auto events = readPointers(kind, writePointer(kind, written), 1);
            const auto* restored = dynamic_cast<const KeyPressEvent*>(events.at(0).get());
            ASSERT_NE(restored, nullptr);
            EXPECT_EQ(restored->getchar(), key);
            EXPECT_TRUE(restored->isKindOf(u"services::io::KeyPressEvent"));
            EXPECT_TRUE(restored->canBeSerialized());
        }
    }
}

TEST(ArchiveRoundTrip, EchoThroughBasePointerInEveryKind) {
    for (EventArchiveKind kind : kAllKinds) {
        for (const std::u16string& line : kLines) {
            // The trace names the line by its length because a UTF-16 string cannot be streamed
            // into a narrow message.
            SCOPED_TRACE(describe(kind) + ", line of " + std::to_string(line.size()) + " units");
            const EchoEvent written(line);
            const auto events = readPointers(kind, writePointer(kind, written), 1);
            const auto* restored = dynamic_cast<const EchoEvent*>(events.at(0).get());
            ASSERT_NE(restored, nullptr);
            EXPECT_EQ(restored->getLineContent(), line);
            EXPECT_TRUE(restored->isKindOf(u"services::io::EchoEvent"));
        }
    }
}

TEST(ArchiveRoundTrip, EventsDirectlyInEveryKind) {
    for (EventArchiveKind kind : kAllKinds) {
        SCOPED_TRACE(describe(kind));
        const KeyPressEvent key(static_cast<char>(0xE9));
        const EchoEvent echo(u"direct \u00e9");
        // The archive's type differs with the kind, hence the generic lambdas. Archives are read
        // front to back, so the reading lambda must name the same objects in the same order as
        // this one.
        const std::string bytes = write(kind, [&](auto& archive) {
            archive << bs::make_nvp("key", key);
            archive << bs::make_nvp("echo", echo);
        });
        // The targets start with other values than the archive holds, so a field that is not read
        // shows up as a failure.
        KeyPressEvent keyRead('x');
        EchoEvent echoRead(u"to be replaced");
        read(kind, bytes, [&](auto& archive) {
            archive >> bs::make_nvp("key", keyRead);
            archive >> bs::make_nvp("echo", echoRead);
        });
        EXPECT_EQ(keyRead.getchar(), static_cast<char>(0xE9));
        EXPECT_EQ(echoRead.getLineContent(), u"direct \u00e9");
    }
}

// Unpaired surrogates are kept unit for unit where the line is stored as
// units; the polymorphic archives carry UTF-8, where each becomes U+FFFD.
TEST(ArchiveRoundTrip, UnpairedSurrogates) {
    // Four units: the z keeps the high and the low surrogate from forming a pair, and it also ends
    // the first hex escape, since a letter from a to f there would be taken as a further digit.
    const std::u16string line = u"a\xD800z\xDC00";
    for (EventArchiveKind kind : kAllKinds) {
        SCOPED_TRACE(describe(kind));
        const EchoEvent written(line);
        const auto events = readPointers(kind, writePointer(kind, written), 1);
        const auto* restored = dynamic_cast<const EchoEvent*>(events.at(0).get());
        ASSERT_NE(restored, nullptr);
        EXPECT_EQ(restored->getLineContent(), isPolymorphic(kind) ? u"a\uFFFDz\uFFFD" : line);
    }
}

TEST(ArchiveRoundTrip, UserTagsTravelWithTheBasePart) {
    for (EventArchiveKind kind : kAllKinds) {
        SCOPED_TRACE(describe(kind));
        EchoEvent echo(u"tagged");
        echo.addUserTag(u"first");
        // An empty tag between two others: it has to keep its place, not vanish or shift the tags
        // after it.
        echo.addUserTag(u"");
        echo.addUserTag(u"\u00fcber \U0001F600");
        KeyPressEvent key('k');
        key.addUserTag(u"only");
        // Events of two classes with different tags share one archive, so reading too much or too
        // little of the first would upset the second.
        const auto events = readPointers(kind, writePointers(kind, {&echo, &key}), 2);
        ASSERT_NE(events.at(0), nullptr);
        ASSERT_NE(events.at(1), nullptr);
        EXPECT_EQ(events[0]->getUserTags(), echo.getUserTags());
        EXPECT_EQ(events[1]->getUserTags(), key.getUserTags());
        // Equal base parts: same type record and tags.
        EXPECT_TRUE(*events[0] == echo);
        EXPECT_TRUE(*events[1] == key);
    }
}

TEST(ArchiveRoundTrip, ReadingReplacesTheTagsOfAnExistingEvent) {
    const KeyPressEvent written('w');
    const std::string bytes = write(
        EventArchiveKind::text, [&](auto& archive) { archive << bs::make_nvp("key", written); });
    KeyPressEvent target('t');
    // The archive holds a tag count of 0. A reader that only appended would leave this tag in
    // place.
    target.addUserTag(u"stale");
    read(EventArchiveKind::text, bytes,
         [&](auto& archive) { archive >> bs::make_nvp("key", target); });
    EXPECT_TRUE(target.getUserTags().empty());
    EXPECT_EQ(target.getchar(), 'w');
}

// Tracking: one object written twice through pointers is stored once and
// restored as one object; two equal objects stay two.
TEST(ArchiveRoundTrip, OneObjectTwiceIsRestoredOnce) {
    for (EventArchiveKind kind : kAllKinds) {
        SCOPED_TRACE(describe(kind));
        const EchoEvent echo(u"twice");
        const EchoEvent twin(u"twice");
        // Tracking goes by address, not by content: `twin` equals `echo` but is a separate object
        // and must be stored on its own.
        const auto events = readPointers(kind, writePointers(kind, {&echo, &echo, &twin}), 3);
        // Compares the pointers, not the events; comparing contents could not tell the twin from
        // the other two.
        EXPECT_EQ(events.at(0), events.at(1));
        EXPECT_NE(events.at(0), events.at(2));
        EXPECT_EQ(dynamic_cast<const EchoEvent&>(*events[2]).getLineContent(), u"twice");
    }
}

TEST(ArchiveRoundTrip, ExportKeysAreRegisteredAtLoad) {
    // No archive is created here: the lookup finds a key only if its registration already ran at
    // program start. The base class is included even though the guarded reader refuses it as an
    // event's class.
    for (const char* key : {"services::io::KeyPressEvent", "services::io::EchoEvent",
                            "foundation::msg_svc::eventmgr::BaseEvent"}) {
        SCOPED_TRACE(key);
        const auto* info = boost::serialization::extended_type_info::find(key);
        ASSERT_NE(info, nullptr);
        EXPECT_STREQ(info->get_key(), key);
    }
}

}  // namespace
