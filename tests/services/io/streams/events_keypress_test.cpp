// Key presses over the event bus: the raw-mode character handler, the
// process-wide subscription and the scoped key-press callbacks.

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include <boost/none.hpp>

#include <foundation/msg_svc/eventmgr/EventMgr.hpp>
#include <ovutil/eventmgr/EventMgrAccess.hpp>
#include <services/io/streams/KeyPressEvent.hpp>

#include "services/io/streams/keypress_support.hpp"

using keypress_test::into;
using keypress_test::keyPressSubscriptions;
using keypress_test::Keys;
using services::io::KeyPressCallbackGuard;
using services::io::KeyPressEvent;
using services::io::rawModeCharHandler;
using services::io::waitingForSingleCharacterInput;

namespace {

TEST(KeyPressEvent, CarriesItsKeyAndItsTypeChain) {
    const KeyPressEvent event(static_cast<char>(0xE9));
    EXPECT_EQ(event.getchar(), -23);
    EXPECT_TRUE(event.canBeSerialized());
    EXPECT_TRUE(event.isKindOf(u"services::io::KeyPressEvent"));
    EXPECT_TRUE(event.isKindOf(u"foundation::msg_svc::eventmgr::BaseEvent"));
    EXPECT_FALSE(event.isKindOf(u"services::io::EchoEvent"));
    EXPECT_EQ(event.getTypeInformation().getTypeNames(),
              (std::vector<std::u16string>{u"services::io::KeyPressEvent",
                                           u"foundation::msg_svc::eventmgr::BaseEvent"}));

    std::unique_ptr<KeyPressEvent> copy(event.clone());
    EXPECT_EQ(copy->getchar(), -23);
    // No equality of its own: through the type record, only the base parts count.
    const KeyPressEvent other('x');
    EXPECT_TRUE(event.getTypeInformation().eventsEqual(event, other));
}

TEST(RawModeCharHandler, PassesTheLowByteAndTurnsLineEndsInto13) {
    Keys keys;
    KeyPressCallbackGuard guard(into(keys));
    const int pressed[] = {10, 13, 'a', ' ', 0xE9, 0x80, 0xFF, 0, 0x141, 0x10A, -1, 9};
    for (int ch : pressed) {
        EXPECT_TRUE(rawModeCharHandler(ch));
    }
    EXPECT_EQ(keys, (Keys{13, 13, 'a', ' ', -23, -128, -1, 0, 'A', 13, -1, 9}));
}

TEST(RawModeCharHandler, KeysBeforeTheFirstGuardReachNobody) {
    EXPECT_TRUE(rawModeCharHandler('q'));  // no subscription yet
    EXPECT_EQ(keyPressSubscriptions(), 0u);
    EXPECT_FALSE(waitingForSingleCharacterInput());
    Keys keys;
    {
        KeyPressCallbackGuard guard(into(keys));
        EXPECT_EQ(keyPressSubscriptions(), 1u);
        rawModeCharHandler('r');
    }
    rawModeCharHandler('s');  // the subscription stays; no callback is current
    EXPECT_EQ(keyPressSubscriptions(), 1u);
    EXPECT_EQ(keys, Keys{'r'});
}

TEST(KeyPressCallbackGuard, EmptyCallbackMeansNobodyWaits) {
    Keys keys;
    KeyPressCallbackGuard outer(into(keys));
    EXPECT_TRUE(waitingForSingleCharacterInput());
    {
        KeyPressCallbackGuard empty{std::function<void(char)>()};
        EXPECT_FALSE(waitingForSingleCharacterInput());
        rawModeCharHandler('x');  // dropped, no error
    }
    EXPECT_TRUE(waitingForSingleCharacterInput());
    rawModeCharHandler('y');
    EXPECT_EQ(keys, Keys{'y'});
}

TEST(KeyPressCallbackGuard, EachGuardRestoresWhatWasCurrentAtItsMaking) {
    Keys base, a, b;
    KeyPressCallbackGuard baseGuard(into(base));
    auto guardA = std::make_unique<KeyPressCallbackGuard>(into(a));
    auto guardB = std::make_unique<KeyPressCallbackGuard>(into(b));
    rawModeCharHandler('1');
    guardA.reset();  // ended out of order: the callback before A is current
    rawModeCharHandler('2');
    guardB.reset();  // A's callback is current again
    rawModeCharHandler('3');
    EXPECT_EQ(b, Keys{'1'});
    EXPECT_EQ(base, Keys{'2'});
    EXPECT_EQ(a, Keys{'3'});
}

TEST(KeyPressCallbackGuard, MovedFromGuardLeavesTheCurrentCallbackAlone) {
    Keys base, inner;
    KeyPressCallbackGuard baseGuard(into(base));
    {
        auto first = std::make_unique<KeyPressCallbackGuard>(into(inner));
        KeyPressCallbackGuard moved(std::move(*first));
        first.reset();  // moved from: must not wipe the current callback
        EXPECT_TRUE(waitingForSingleCharacterInput());
        rawModeCharHandler('a');
    }  // `moved` reinstalls base's callback
    rawModeCharHandler('b');
    EXPECT_EQ(inner, Keys{'a'});
    EXPECT_EQ(base, Keys{'b'});
}

TEST(KeyPressCallbackGuard, MoveAssignmentHandsOverTheRestoreDuty) {
    Keys base, a, b;
    KeyPressCallbackGuard baseGuard(into(base));
    {
        KeyPressCallbackGuard target(into(a));  // saved: base's callback
        {
            KeyPressCallbackGuard source(into(b));  // saved: a's callback
            target = std::move(source);             // target's own saved callback is dropped
        }                                           // source moved from: b stays current
        rawModeCharHandler('1');
        target = std::move(target);  // self-assignment keeps the duty
    }                                // target reinstalls a's callback
    rawModeCharHandler('2');
    EXPECT_EQ(b, Keys{'1'});
    EXPECT_EQ(a, Keys{'2'});
    EXPECT_EQ(base, Keys{});
}

TEST(KeyPressCallbackGuard, CallbackMayMakeItsOwnGuard) {
    Keys outer, inner;
    std::unique_ptr<KeyPressCallbackGuard> innerGuard;
    KeyPressCallbackGuard guard([&](char ch) {
        outer.push_back(ch);
        EXPECT_TRUE(waitingForSingleCharacterInput());
        innerGuard = std::make_unique<KeyPressCallbackGuard>(into(inner));
    });
    rawModeCharHandler('a');
    rawModeCharHandler('b');  // goes to the callback installed during the first key
    innerGuard.reset();
    EXPECT_EQ(outer, Keys{'a'});
    EXPECT_EQ(inner, Keys{'b'});
}

TEST(KeyPressCallbackGuard, ThrowingCallbackLeavesTheCallbackCurrent) {
    int calls = 0;
    KeyPressCallbackGuard guard([&](char) {
        ++calls;
        throw std::runtime_error("key refused");
    });
    EXPECT_THROW(rawModeCharHandler('a'), std::runtime_error);
    EXPECT_TRUE(waitingForSingleCharacterInput());
    EXPECT_THROW(rawModeCharHandler('b'), std::runtime_error);
    EXPECT_EQ(calls, 2);
}

}  // namespace
