/*
 * Checks the fixed display characters, the helper that turns a key press into a typed-ahead
 * character, the type-ahead ring, and the guard that turns warning wrapping off. A key press
 * reaches the ring only if the current input requester and two feature switches allow it, and the
 * tests read the ring back to see what arrived. This state lives outside the test bodies, so each
 * test first sets or clears what it relies on.
 */
#include <services/io/streams/display_characters.hpp>

#include <string>

#include <foundation/feature/Feature.hpp>
#include <gtest/gtest.h>

#include <foundation/feature/IFeature.hpp>
#include <services/state/input_requester.hpp>

#include "services/io/console/typeahead_detail.hpp"
#include "services/io/text/wrapped_printing_detail.hpp"
#include "support/vm.hpp"

using services::io::detail::clearTypeAhead;
using services::io::detail::isWarningWrappingEnabled;
using services::io::detail::kTypeAheadCapacity;
using services::io::detail::takeTypeAheadChar;
using services::io::detail::typeAheadCount;

namespace {

void setSwitch(const char* name, int value) {
    foundation::feature::management::getFeature(name)->setImpl(value, "test");
}

// Empties the ring, oldest character first. takeTypeAheadChar() returns false once nothing is
// left, so `c` is read only after it has been filled.
std::string drainTypeAhead() {
    std::string text;
    char c;
    while (takeTypeAheadChar(c)) {
        text += c;
    }
    return text;
}

}  // namespace

TEST(CoreDisplayCharacters, FixedCharacters) {
    EXPECT_EQ(GetEllipsisCharacter(), u'\u2026');
    // Three ASCII dots, hence a string where the other functions return a single UTF-16 unit.
    EXPECT_EQ(GetEllipsisCharacterForNoDesktop(), u"...");
    EXPECT_EQ(GetKnuckleCharacter(), u'\u21B5');
    EXPECT_EQ(GetLeftArrowCharacter(), u'\u2190');
    EXPECT_EQ(GetRightArrowCharacter(), u'\u2192');
    EXPECT_EQ(GetVerticalEllipsisCharacter(), u'\u22EE');
}

TEST(CoreKeyPressHelper, QueuesTheKeyOnlyWhenASingleKeyAnswerIsExpected) {
    testsupport::ActiveVm vm;
    struct Case {
        int requester;
        int dot;
        int singleKey;
        bool queued;
    };
    // A key is queued when the single-key switch is on and either the requester is 4 or 8 or the
    // DOT switch is on. So {1, 1, 1} queues through DOT, while {4, 0, 0} does not, because the
    // single-key switch is off.
    const Case cases[] = {
        {4, 0, 1, true}, {8, 0, 1, true}, {1, 0, 1, false}, {0, 0, 1, false},
        {1, 1, 1, true}, {0, 1, 1, true}, {4, 0, 0, false}, {1, 1, 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "requester " << c.requester << ", DOT " << c.dot
                                        << ", single key " << c.singleKey);
        clearTypeAhead();
        services::prompt::setInputRequester(
            static_cast<ovutil::prompt::InputRequester>(c.requester));
        setSwitch("js_singlekeypress_DOT", c.dot);
        setSwitch("js_singlekeypress", c.singleKey);
        services::io::keyPressHelperFcn(' ', "more");
        EXPECT_EQ(drainTypeAhead(), c.queued ? " " : "");
    }
    EXPECT_EQ(&services::io::jsSingleKeyPressFeature(), &services::io::jsSingleKeyPressFeature());
    EXPECT_EQ(services::io::jsSingleKeyPressFeature().getName(), "js_singlekeypress");
    // False because the last row of the table left the switch at 0.
    EXPECT_FALSE(static_cast<bool>(services::io::jsSingleKeyPressFeature()));
}

TEST(CoreTypeAhead, RingKeepsOrderAndRefusesWhenFull) {
    testsupport::ActiveVm vm;
    clearTypeAhead();
    for (std::size_t i = 0; i < kTypeAheadCapacity; ++i) {
        // The letters repeat after 26, so the first is 'a', the second 'b' and the 27th 'a' again.
        ASSERT_TRUE(ioAddTypeAheadChar(static_cast<char>('a' + i % 26)));
    }
    EXPECT_FALSE(ioAddTypeAheadChar('!'));
    // A key for a full buffer is lost without a word.
    services::prompt::setInputRequester(static_cast<ovutil::prompt::InputRequester>(4));
    // With requester 4 and this switch on the key would be queued, so a full ring is what stops
    // it.
    setSwitch("js_singlekeypress", 1);
    services::io::keyPressHelperFcn('?', "more");
    EXPECT_EQ(typeAheadCount(), kTypeAheadCapacity);
    char c = 0;
    ASSERT_TRUE(takeTypeAheadChar(c));
    EXPECT_EQ(c, 'a');
    EXPECT_TRUE(ioAddTypeAheadChar('!'));  // room again, at the end
    const std::string rest = drainTypeAhead();
    // One character was taken and one added, so the ring is full again: it starts at 'b' and ends
    // with the new '!'.
    ASSERT_EQ(rest.size(), kTypeAheadCapacity);
    EXPECT_EQ(rest.front(), 'b');
    EXPECT_EQ(rest.back(), '!');
    EXPECT_FALSE(takeTypeAheadChar(c));
}

TEST(CoreWarningWrapping, NestedGuardsRestoreWhatTheyFound) {
    EXPECT_TRUE(isWarningWrappingEnabled());
    {
        ioWarningWrappingDisablor outer;
        EXPECT_FALSE(isWarningWrappingEnabled());
        {
            ioWarningWrappingDisablor inner;
            EXPECT_FALSE(isWarningWrappingEnabled());
        }
        // The inner guard found wrapping off and restored exactly that, so the outer guard still
        // holds.
        EXPECT_FALSE(isWarningWrappingEnabled());
    }
    EXPECT_TRUE(isWarningWrappingEnabled());

    // Assignment copies the saved value: the inner guard then restores "on".
    {
        ioWarningWrappingDisablor outer;
        {
            ioWarningWrappingDisablor inner;
            inner = outer;
        }
        // On already while `outer` is still alive; its own destructor then restores "on" once
        // more.
        EXPECT_TRUE(isWarningWrappingEnabled());
    }
    EXPECT_TRUE(isWarningWrappingEnabled());
}
