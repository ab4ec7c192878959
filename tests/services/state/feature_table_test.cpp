// Switch table: case folding, per-machine copies and counts, the fallback
// table, and registration rules.

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <thread>
#include <vector>

#include <foundation/core/except/Exception.hpp>
#include <ox/errors.hpp>
#include <services/feature_control.hpp>

#include "support/errors.hpp"
#include "support/vm.hpp"

using testsupport::ActiveVm;
using testsupport::errorIdOf;

namespace {

// Registration adds a record to a table shared by the process, under a key with ASCII letters
// folded to lower case. The first lookup copies that record into the active machine's table, or
// into one shared fallback table when no machine is active, and returns a pointer to the live
// copy. Each successful lookup adds one to the copy's callCount, including the lookup a test makes
// to read that count, so the expected numbers include it. Registering a name again in any case is
// refused or ignored, so tests use distinct names. The later tests cover the registration forms,
// the log text and the folding itself.
TEST(FeatureLookup, FoldsAsciiCaseAndKeepsRegisteredName) {
    ActiveVm vm;
    svRegisterFeature("diagnosticLogTest", 3, nullptr, nullptr);
    svFeature* upper = svFindFeatureEntry("DIAGNOSTICLOGTEST");
    svFeature* lower = svFindFeatureEntry("diagnosticlogtest");
    ASSERT_NE(upper, nullptr);
    EXPECT_EQ(upper, lower);
    EXPECT_STREQ(upper->name, "diagnosticLogTest");
    EXPECT_EQ(upper->value, 3);
}

TEST(FeatureLookup, BytesAboveAsciiAreNotFolded) {
    ActiveVm vm;
    svRegisterFeature("caf\xc3\xa9", 1, nullptr, nullptr);  // "café"
    // The letters CAF fold to caf and the two UTF-8 bytes of the accented letter already match, so
    // the keys are equal.
    EXPECT_NE(svFindFeatureEntry("CAF\xc3\xa9"), nullptr);
    // The capital accented letter ends in byte 89 instead of a9. Bytes above 127 are left alone,
    // so the keys differ.
    EXPECT_EQ(svFindFeatureEntry("CAF\xc3\x89"), nullptr);  // "CAFÉ": another name
}

TEST(FeatureLookup, FirstLookupCopiesAndEveryLookupCounts) {
    ActiveVm vm;
    svRegisterFeature("countMe", 7, nullptr, nullptr);
    svFeature* first = svFindFeatureEntry("countMe");
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->value, 7);
    // The lookup that makes the copy also counts, so the number starts at 1, not 0.
    EXPECT_EQ(first->callCount, 1u);
    svFeature* second = svFindFeatureEntry("COUNTME");
    EXPECT_EQ(second, first);
    EXPECT_EQ(second->callCount, 2u);
    // Reading the value goes through the same lookup, so this is the third one. The pointer from
    // the first lookup still sees it, because the copy stays in place.
    EXPECT_EQ(svIsFeatureEnabled("countme"), 7);
    EXPECT_EQ(first->callCount, 3u);
}

TEST(FeatureLookup, CountWrapsToZero) {
    ActiveVm vm;
    svRegisterFeature("wraps", 0, nullptr, nullptr);
    // Writing through the returned pointer changes the stored record. The next lookup adds one to
    // 4294967295, the largest 32-bit unsigned value, and gives 0.
    svFindFeatureEntry("wraps")->callCount = 4294967295u;
    EXPECT_EQ(svFindFeatureEntry("wraps")->callCount, 0u);
}

TEST(FeatureLookup, MachinesKeepTheirOwnCopies) {
    // Registered while no machine is active, so both machines take their first copy from the
    // registered value 5.
    svRegisterFeature("perMachine", 5, nullptr, nullptr);
    auto a = foundation::usm::VmContext::create();
    auto b = foundation::usm::VmContext::create();
    {
        foundation::usm::ScopedContext active(a);
        // This changes the copy in machine a alone; the registered record and the other machines
        // keep 5.
        svFindFeatureEntry("perMachine")->value = 42;
        EXPECT_EQ(svIsFeatureEnabled("perMachine"), 42);
    }
    {
        foundation::usm::ScopedContext active(b);
        EXPECT_EQ(svIsFeatureEnabled("perMachine"), 5);
        // The read above was the first lookup in b and this is the second. The two made in a do
        // not show up here.
        EXPECT_EQ(svFindFeatureEntry("perMachine")->callCount, 2u);
    }
    {
        ActiveVm later;
        EXPECT_EQ(svIsFeatureEnabled("perMachine"), 5);
    }
    {
        // The copies belong to the context and not to its activation, so the 42 is still there
        // when a becomes active again.
        foundation::usm::ScopedContext active(a);
        EXPECT_EQ(svIsFeatureEnabled("perMachine"), 42);
    }
}

TEST(FeatureLookup, MachineTableEndsWithItsContext) {
    svRegisterFeature("reborn", 1, nullptr, nullptr);
    auto context = foundation::usm::VmContext::create();
    foundation::usm::ScopedContext active(context);
    svFindFeatureEntry("reborn")->value = 9;
    context->clear();  // the machine's store is discarded: its copies go with it
    // This lookup makes a new copy from the registered record, so the 9 is gone. A record pointer
    // taken before clear() must not be used after it.
    EXPECT_EQ(svIsFeatureEnabled("reborn"), 1);
    // The new copy also starts a new count: the read above is 1 and this lookup is 2.
    EXPECT_EQ(svFindFeatureEntry("reborn")->callCount, 2u);
}

TEST(FeatureLookup, UnknownNameAddsNothingUntilRegistered) {
    ActiveVm vm;
    EXPECT_EQ(svFindFeatureEntry("lateComer"), nullptr);
    // An unknown name reads as 0, the same as a registered switch whose value is 0.
    // svIsFeatureRegistered can tell the two apart.
    EXPECT_EQ(svIsFeatureEnabled("lateComer"), 0);
    EXPECT_EQ(svFindFeatureEntry(nullptr), nullptr);
    svRegisterFeature("lateComer", 2, nullptr, nullptr);
    svFeature* found = svFindFeatureEntry("LATECOMER");
    ASSERT_NE(found, nullptr);
    // The earlier misses were neither remembered nor counted. A stored miss would have hidden the
    // registration, and counted misses would make this more than 1.
    EXPECT_EQ(found->callCount, 1u);
}

TEST(FeatureLookup, RegisteredTestNeitherCopiesNorCounts) {
    ActiveVm vm;
    svRegisterFeature("quietCheck", 1, nullptr, nullptr);
    EXPECT_TRUE(svIsFeatureRegistered("QUIETCHECK"));
    EXPECT_TRUE(svIsFeatureRegistered("quietcheck"));
    EXPECT_FALSE(svIsFeatureRegistered("quietCheck2"));
    EXPECT_FALSE(svIsFeatureRegistered(nullptr));
    // The 1 is this lookup itself; the two successful checks above added nothing.
    EXPECT_EQ(svFindFeatureEntry("quietCheck")->callCount, 1u);
}

TEST(FeatureLookup, WithoutMachineAllThreadsShareTheFallbackCopies) {
    svRegisterFeature("shared", 1, nullptr, nullptr);
    svFindFeatureEntry("shared")->value = 11;
    std::thread other([] {
        EXPECT_EQ(svIsFeatureEnabled("shared"), 11);
        svFindFeatureEntry("shared")->value = 12;
    });
    // The store in the thread is a plain write through the pointer, so the join must come before
    // the value is read here.
    other.join();
    EXPECT_EQ(svIsFeatureEnabled("shared"), 12);
    // Five lookups: the store of 11, the read and the store in the other thread, the read after
    // the join, and this one.
    EXPECT_EQ(svFindFeatureEntry("shared")->callCount, 5u);
}

TEST(FeatureRegistration, WarningEventsOnlyIsRegisteredAtLoad) {
    ActiveVm vm;
    EXPECT_TRUE(svIsFeatureRegistered("warningEventsOnly"));
    const svFeature* record = svFindFeatureEntry("warningeventsonly");
    ASSERT_NE(record, nullptr);
    EXPECT_STREQ(record->name, "warningEventsOnly");
    EXPECT_EQ(record->value, 0);
    EXPECT_EQ(record->callback, nullptr);
    EXPECT_EQ(record->builtin, nullptr);
}

// These are compared by address and their bodies do nothing. Two builtins of the same type let the
// test notice a record holding the wrong one.
void someBuiltin(int, oxArray**, int, oxArray**) {}
void otherBuiltin(int, oxArray**, int, oxArray**) {}
void someCallback(int) {}
void nameBuiltin(const char*, int, oxArray**, int, oxArray**) {}

TEST(FeatureRegistration, RecordsHoldWhatEachFormGives) {
    ActiveVm vm;
    svRegisterFeature("formFeature", 4, someCallback, someBuiltin);
    svRegisterBuiltin("formBuiltin", 1, someBuiltin);
    svRegisterBuiltin2Feature("formBuiltin2", nameBuiltin);
    // A static inside a function is constructed when control first reaches it, so these two
    // register here and not at load. The constructors do the registration.
    static const SvRegisterFeature staticFeature("formStatic", 6, someCallback, nullptr);
    static const SvRegisterBuiltin staticBuiltin("formStaticBuiltin", 8, otherBuiltin);

    // Each row lists the whole content of a record, with null for what its form does not supply.
    // The name-taking form has no value parameter, so 0 is expected for it.
    struct Expected {
        const char* name;
        int value;
        void (*callback)(int);
        svFeatureBuiltin builtin;
        svFeatureBuiltin2 builtin2;
    };
    const Expected cases[] = {
        {"formFeature", 4, someCallback, someBuiltin, nullptr},
        {"formBuiltin", 1, nullptr, someBuiltin, nullptr},
        {"formBuiltin2", 0, nullptr, nullptr, nameBuiltin},
        {"formStatic", 6, someCallback, nullptr, nullptr},
        {"formStaticBuiltin", 8, nullptr, otherBuiltin, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const svFeature* r = svFindFeatureEntry(c.name);
        ASSERT_NE(r, nullptr);
        EXPECT_EQ(r->value, c.value);
        EXPECT_EQ(r->callback, c.callback);
        EXPECT_EQ(r->action, nullptr);
        EXPECT_EQ(r->builtin, c.builtin);
        EXPECT_EQ(r->builtin2, c.builtin2);
        // Registering does not count, so the single lookup above gives 1.
        EXPECT_EQ(r->callCount, 1u);
    }
    // A registered builtin does not replace the value: the read still returns the 1 given at
    // registration.
    EXPECT_EQ(svIsFeatureEnabled("formBuiltin"), 1);
}

TEST(FeatureRegistration, DuplicateInOtherCaseIsRefusedWithItsName) {
    ActiveVm vm;
    svRegisterFeature("dupFeature", 1, nullptr, someBuiltin);
    matrix::detail::clear_legacy_error_log();
    try {
        svRegisterFeature("DUPFEATURE", 2, someCallback, nullptr);
        FAIL() << "duplicate accepted";
    } catch (const foundation::core::except::IMsgIDException& e) {
        EXPECT_EQ(e.get_error_id(), "ORVANE:feature:duplicateFeature");
        ASSERT_EQ(e.get_msg_id().args().size(), 1u);
        // The error carries the spelling that was refused, not the one already registered, and
        // holds it as a narrow string.
        EXPECT_EQ(std::get<std::string>(e.get_msg_id().args()[0]), "DUPFEATURE");
    }
    const auto seen = matrix::detail::legacy_error_log();
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0], "ORVANE:feature:duplicateFeature");

    // The refused call must leave the first record whole: name, value and builtin are as first
    // registered under either spelling.
    for (const char* n : {"dupFeature", "DUPFEATURE"}) {
        const svFeature* r = svFindFeatureEntry(n);
        ASSERT_NE(r, nullptr);
        EXPECT_STREQ(r->name, "dupFeature");
        EXPECT_EQ(r->value, 1);
        EXPECT_EQ(r->builtin, someBuiltin);
    }
    EXPECT_EQ(errorIdOf([] { svRegisterBuiltin("dupfeature", 0, nullptr); }),
              "ORVANE:feature:duplicateFeature");
}

TEST(FeatureRegistration, NameTakingFormIgnoresADuplicate) {
    ActiveVm vm;
    svRegisterFeature("keepMe", 3, someCallback, someBuiltin);
    // An empty id means that nothing was raised, unlike the other two forms, which refuse a
    // duplicate.
    EXPECT_EQ(errorIdOf([] { svRegisterBuiltin2Feature("KEEPME", nameBuiltin); }), "");
    const svFeature* r = svFindFeatureEntry("keepMe");
    EXPECT_EQ(r->value, 3);
    EXPECT_EQ(r->callback, someCallback);
    EXPECT_EQ(r->builtin, someBuiltin);
    // The new builtin is dropped and not merged into the existing record, so a caller gets no sign
    // that its function was not taken.
    EXPECT_EQ(r->builtin2, nullptr);
}

TEST(FeatureRegistration, NullNameIsRefusedAsFailedToAdd) {
    ActiveVm vm;
    // The name-taking form is included because its tolerance of duplicates does not extend to a
    // null name.
    const std::function<void()> forms[] = {
        [] { svRegisterFeature(nullptr, 1, nullptr, nullptr); },
        [] { svRegisterBuiltin(nullptr, 1, someBuiltin); },
        [] { svRegisterBuiltin2Feature(nullptr, nameBuiltin); },
    };
    for (const auto& form : forms) {
        // Cleared on each pass so that the log holds the error of this form alone.
        matrix::detail::clear_legacy_error_log();
        try {
            form();
            FAIL() << "null name accepted";
        } catch (const foundation::core::except::IMsgIDException& e) {
            EXPECT_EQ(e.get_error_id(), "ORVANE:feature:failedToAddFeature");
            ASSERT_EQ(e.get_msg_id().args().size(), 1u);
            // The null name appears in the message as an empty string, so the argument is present
            // and can be read.
            EXPECT_EQ(std::get<std::string>(e.get_msg_id().args()[0]), "");
        }
        EXPECT_EQ(matrix::detail::legacy_error_log(),
                  std::vector<std::string>{"ORVANE:feature:failedToAddFeature"});
    }
    // The refused calls must not leave a record behind under the empty name.
    EXPECT_FALSE(svIsFeatureRegistered(""));
}

TEST(FeatureRegistration, LateRegistrationReachesARunningMachine) {
    ActiveVm vm;
    svRegisterFeature("early", 1, nullptr, nullptr);
    // This lookup puts the machine's table in use before the next switch is registered. Finding
    // that one afterwards shows that the table is not a snapshot of the registrations.
    EXPECT_EQ(svIsFeatureEnabled("early"), 1);
    svRegisterFeature("late", 2, nullptr, nullptr);
    EXPECT_EQ(svIsFeatureEnabled("late"), 2);
}

}  // namespace

#include <foundation/log/capture.hpp>
#include <foundation/log/diagnostic_logger.hpp>

namespace {

TEST(FeatureLookup, LogsFoundAndMissingNamesAsGiven) {
    ActiveVm vm;
    svRegisterFeature("loggedSwitch", 1, nullptr, nullptr);
    foundation::log::CaptureSink capture;
    svFindFeatureEntry("LoggedSwitch");  // logging off: nothing
    foundation::log::set_logging_enabled(true);
    // The mask is a set of message types: 8 lets found names through and 16 lets missing ones
    // through.
    foundation::log::set_channel_mask("services::feature::find", 8 | 16);
    svFindFeatureEntry("LOGGEDswitch");
    svFindFeatureEntry("LOGGEDswitch");
    svFindFeatureEntry("noSuchSwitch");
    // With 8 removed, the successful lookup that follows writes nothing, so three records are
    // expected and not four.
    foundation::log::set_channel_mask("services::feature::find", 16);
    svFindFeatureEntry("loggedSwitch");
    // Logging is a setting outside this test, so it is turned off before the checks, where a
    // failure could not leave it on.
    foundation::log::set_logging_enabled(false);

    std::vector<std::pair<int, std::string>> seen;
    for (const auto& r : capture.records()) {
        // Other channels may write while logging is on, so their records are left out.
        if (r.channel == "services::feature::find") {
            seen.emplace_back(r.type, r.text);
        }
    }
    const std::vector<std::pair<int, std::string>> expected = {
        {8, "found feature LOGGEDswitch"},
        {8, "found feature LOGGEDswitch"},
        {16, "failed to find feature noSuchSwitch"},
    };
    EXPECT_EQ(seen, expected);
}

}  // namespace

#include <cctype>

#include "services/state/feature_table.hpp"

namespace {

TEST(FeatureLookup, FoldingMatchesTolowerForEveryByteAtEveryPosition) {
    // The key of a name is every byte through tolower of the C locale; the
    // fold works on eight bytes at a time, so try each byte in each lane and
    // in the tail, next to letters of both cases.
    for (int b = 1; b < 256; ++b) {
        // Lengths 1 and 7 have just a tail, 8 and 16 are whole blocks, 9 leaves one byte over and
        // 21 is two blocks and five bytes.
        for (std::size_t length : {1u, 7u, 8u, 9u, 16u, 21u}) {
            for (std::size_t at = 0; at < length; ++at) {
                // The background alternates, as in zQzQ, so a carry or borrow from the tested byte
                // into a neighbour would spoil a letter of either case.
                std::string name(length, 'Q');
                for (std::size_t i = 0; i < length; i += 2) {
                    name[i] = 'z';
                }
                name[at] = static_cast<char>(b);
                std::string expected = name;
                for (char& c : expected) {
                    // The cast to unsigned char is needed because tolower is undefined for
                    // negative values other than EOF, and char may be signed.
                    c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
                }
                ASSERT_EQ(services::state::detail::foldName(name), expected)
                    << "byte " << b << " at " << at << " of " << length;
            }
        }
    }
}

}  // namespace
