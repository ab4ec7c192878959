// The typeahead buffer, character input, its hooks, the bell.

#include <services/io/console/typeahead.hpp>

#include <gtest/gtest.h>

#include <cstdio>
#include <stdexcept>
#include <string>

#include <capabilities/Capability.hpp>
#include <foundation/log/diagnostic_logger.hpp>
#include <foundation/log/capture.hpp>
#include <ovutil/capabilities_api/management.hpp>
#include <services/io/text/host_hooks.hpp>
#include <services/state/java.hpp>

#include "services/filesystem/fs_support.hpp"
#include "services/io/console/typeahead_detail.hpp"
#include "support/vm.hpp"

namespace {

using services::io::detail::kTypeAheadCapacity;

// Takes keys until the count is zero. It does not stop on '\0', which is what an empty buffer
// returns but could also be a queued key.
std::string drain() {
    std::string text;
    while (ioGetTypeAheadCount() > 0) {
        text.push_back(ioGetTypeAheadChar());
    }
    return text;
}

TEST(TypeAhead, HoldsCapacityCharactersAndRefusesTheNext) {
    for (std::size_t i = 0; i < kTypeAheadCapacity; ++i) {
        ASSERT_TRUE(ioAddTypeAheadChar(static_cast<char>('a' + i % 26)));
    }
    EXPECT_EQ(kTypeAheadCapacity, 4096u);
    // The refused key must not replace a queued one; the checks of the first and last characters
    // below would show it.
    EXPECT_FALSE(ioAddTypeAheadChar('!'));
    EXPECT_EQ(ioGetTypeAheadCount(), 4096u);
    const std::string all = drain();
    ASSERT_EQ(all.size(), 4096u);
    EXPECT_EQ(all.substr(0, 3), "abc");
    // 4095 % 26 is 13, so the last key accepted is 'n'.
    EXPECT_EQ(all.back(), static_cast<char>('a' + 4095 % 26));
}

TEST(TypeAhead, CharactersLeaveInTheOrderTheyCame) {
    for (char c : std::string("xyz")) {
        ioAddTypeAheadChar(c);
    }
    EXPECT_EQ(ioGetTypeAheadChar(), 'x');
    EXPECT_EQ(ioGetTypeAheadCount(), 2u);
    // While keys are queued ioGetChar takes the oldest, whether its second argument is false, as
    // here, or true, as in the next call.
    EXPECT_EQ(ioGetChar(0, false, false), 'y');
    EXPECT_EQ(ioGetTypeAheadCount(), 1u);
    EXPECT_EQ(ioGetChar(0, true, false), 'z');
    EXPECT_EQ(ioGetTypeAheadCount(), 0u);
    EXPECT_EQ(ioGetTypeAheadChar(), '\0');  // nothing queued
}

TEST(TypeAhead, ClearAfterWrappingReturnsEverythingInOrder) {
    for (int i = 0; i < 4000; ++i) {
        ioAddTypeAheadChar('-');
    }
    // Leaves ten '-' near the end of the storage. Counted from slot 0, the 22 characters of the
    // phrase then fill slots 4000 to 4021, and the '+' run crosses slot 4096 after 74 of its 200
    // characters.
    for (int i = 0; i < 3990; ++i) {
        ioGetTypeAheadChar();
    }
    for (char c : std::string("wrapped around the end")) {
        ASSERT_TRUE(ioAddTypeAheadChar(c));
    }
    for (int i = 0; i < 200; ++i) {
        ioAddTypeAheadChar('+');
    }
    // Clearing also hands back what was queued, so the text must be joined across the wrap: 10 +
    // 22 + 200 characters.
    const std::u16string text = services::io::ioClearTypeAheadBuffer(1);
    EXPECT_EQ(text,
              std::u16string(10, u'-') + u"wrapped around the end" + std::u16string(200, u'+'));
    EXPECT_EQ(ioGetTypeAheadCount(), 0u);
}

TEST(TypeAhead, ClearConvertsFromEitherEncoding) {
    for (char c : std::string("caf\xC3\xA9")) {
        ioAddTypeAheadChar(c);
    }
    // Five bytes were queued one at a time. They are converted together, so C3 A9 becomes one unit
    // and four units come back.
    EXPECT_EQ(services::io::ioClearTypeAheadBuffer(0), u"caf\u00E9");
    for (char c : std::string("na\xC3\xAFve")) {
        ioAddTypeAheadChar(c);
    }
    EXPECT_EQ(services::io::ioClearTypeAheadBuffer(2), u"na\u00EFve");
    EXPECT_EQ(services::io::ioClearTypeAheadBuffer(0), u"");
}

TEST(TypeAhead, HighBitCharacterComesOutNegative) {
    ioAddTypeAheadChar(static_cast<char>(0xE9));
    // 0xE9 is 233, which as a signed char is 233 - 256 = -23. The int result keeps that sign and
    // is not widened as an unsigned byte.
    EXPECT_EQ(ioGetChar(0, false, false), -23);
}

int gHookA = 0;
bool gHookB = false;
// Notes its arguments so that the test can see ioGetChar pass them on unchanged, and answers with
// a letter that is in no input file.
int hook(int a, bool b) {
    gHookA = a;
    gHookB = b;
    return 'h';
}
int otherHook(int, bool) {
    return 'o';
}

// Standard input for the scope: a file holding `text`.
class ScopedStdin {
  public:
    explicit ScopedStdin(const std::string& text) {
        fstest::writeFile(fDir.path("stdin.txt"), text);
        // Redirects the stdin of the whole process, and nothing puts it back when the object ends.
        EXPECT_NE(std::freopen(fDir.path("stdin.txt").c_str(), "r", stdin), nullptr);
    }

  private:
    fstest::TempDir fDir;
};

TEST(TypeAhead, GetCharAsksTheHookUnlessBypassedThenTheConsole) {
    ScopedStdin input("ZY");
    // An installed hook cannot be taken out again, so the reading without one has to come first,
    // in a process where no hook was set before.
    EXPECT_EQ(ioGetChar(0, false, false), 'Z');  // no hook yet
    ioSetGetCharFcn(&hook);
    // The hook answers before the console is asked, so 'Y' stays unread in the file for the next
    // call.
    EXPECT_EQ(ioGetChar(7, false, true), 'h');
    EXPECT_EQ(gHookA, 7);
    EXPECT_TRUE(gHookB);
    // A true second argument passes over the hook and reads standard input.
    EXPECT_EQ(ioGetChar(7, true, true), 'Y');
    EXPECT_EQ(ioGetChar(7, true, true), EOF);
    ioAddTypeAheadChar('q');
    EXPECT_EQ(ioGetChar(7, false, true), 'q');  // typed-ahead keys come first
}

TEST(TypeAhead, HooksAreAssignedOnce) {
    // Accepted only while no hook is set; the same call throws further down. The test therefore
    // needs a process in which none was installed.
    ioSetGetCharFcn(nullptr);  // none installed: nothing changes
    ioSetGetCharFcn(&hook);
    // Setting the same function again is no error; only a different value is.
    ioSetGetCharFcn(&hook);
    try {
        ioSetGetCharFcn(&otherHook);
        FAIL() << "no error";
    } catch (const std::logic_error& e) {
        EXPECT_STREQ(e.what(), "attempted to assign getchar_fcn twice to different values.");
    }
    EXPECT_THROW(ioSetGetCharFcn(nullptr), std::logic_error);
    // The refused assignments left the first hook in place.
    EXPECT_EQ(ioGetChar(0, false, false), 'h');

    // Lambdas without captures convert to plain function pointers, the form the setter takes.
    static void (*first)() = [] {};
    static void (*second)() = [] {};
    ioSetPostAddCharFcn(first);
    ioSetPostAddCharFcn(first);
    try {
        ioSetPostAddCharFcn(second);
        FAIL() << "no error";
    } catch (const std::logic_error& e) {
        EXPECT_STREQ(e.what(), "attempted to assign postaddchar_fcn twice to different values.");
    }
}

std::size_t gCountSeenByHook = 0;

// The post-add hook may use the buffer: it runs after the buffer's lock.
TEST(TypeAhead, PostAddHookRunsAfterTheCharacterIsQueuedAndMayUseTheBuffer) {
    ioSetPostAddCharFcn([] { gCountSeenByHook = ioGetTypeAheadCount(); });
    ioAddTypeAheadChar('a');
    EXPECT_EQ(gCountSeenByHook, 1u);
    ioAddTypeAheadChar('b');
    EXPECT_EQ(gCountSeenByHook, 2u);
    gCountSeenByHook = 0;
    drain();
    // Starts from the present count, so the loop fills the buffer exactly to capacity and none of
    // its own keys is refused.
    for (std::size_t i = ioGetTypeAheadCount(); i < kTypeAheadCapacity; ++i) {
        ioAddTypeAheadChar('x');
    }
    // Every accepted key ran the hook, so the count is reset after the filling; only then does a
    // zero show that the refused key ran none.
    gCountSeenByHook = 0;
    EXPECT_FALSE(ioAddTypeAheadChar('y'));
    EXPECT_EQ(gCountSeenByHook, 0u);  // a refused key runs no hook
}

// Typed keys may be a password: the log tells how many, never which.
TEST(TypeAhead, LogRecordsCountsNeverCharacters) {
    foundation::log::set_logging_enabled(true);
    foundation::log::set_channel_mask("services::io::typeaheadbuf", 8);
    foundation::log::CaptureSink capture;
    ioAddTypeAheadChar('p');
    ioAddTypeAheadChar('w');
    ioGetTypeAheadChar();
    services::io::ioClearTypeAheadBuffer(1);
    std::vector<std::string> texts;
    for (const auto& record : capture.records()) {
        // The capture may hold records of other channels, which would upset the exact list
        // compared below.
        if (record.channel == "services::io::typeaheadbuf") {
            texts.push_back(record.text);
        }
    }
    // Adding and taking log the number left in the queue, while clearing logs how many characters
    // it returned: the one 'w' that remained.
    EXPECT_EQ(texts,
              (std::vector<std::string>{"CharAdded:\n1 queued", "CharAdded:\n2 queued",
                                        "CharGotten:\n1 queued", "CharsReturned:\n1 characters"}));
}

int gBeeps = 0;

TEST(TypeAhead, BellFollowsTheMachinesSwitch) {
    svSetWS_SysBeepFcn([] { ++gBeeps; });
    capabilities::CapabilityList interactive;
    interactive |= capabilities::Capability::InteractiveCommandLine;
    ovutil::capabilities_api::management::fetchAndStoreClientCapabilities(interactive);
    // The client's capabilities are stored before the machine is made, because the bell's starting
    // state depends on them.
    testsupport::ActiveVm first;
    EXPECT_EQ(ioGetBuzz(), 1);
    ioBuzz();
    EXPECT_EQ(gBeeps, 1);
    ioSetBuzz(0);
    EXPECT_EQ(ioGetBuzz(), 0);
    ioBuzz();
    EXPECT_EQ(gBeeps, 1);
    {
        testsupport::ActiveVm second;
        // The switch belongs to the machine: this one starts on although the first was just turned
        // off.
        EXPECT_EQ(ioGetBuzz(), 1);
        ioBuzz();
        EXPECT_EQ(gBeeps, 2);
    }
    ioSetBuzz(5);
    // Any nonzero setting reads back as 1. The first machine is active again here, and its bell
    // had been off.
    EXPECT_EQ(ioGetBuzz(), 1);
}

TEST(TypeAhead, BellStartsOffForAClientThatCannotInteract) {
    ovutil::capabilities_api::management::fetchAndStoreClientCapabilities({});
    testsupport::ActiveVm vm;
    EXPECT_EQ(ioGetBuzz(), 0);
}

TEST(TypeAhead, ReadingFromStdinIsTrueUntilSetFalseUnlessADesktopIsInUse) {
    svJavaSetSupport(JOI_None);
    EXPECT_TRUE(ioReadingFromStdin());
    ioSetReadingFromStdin(true);
    EXPECT_TRUE(ioReadingFromStdin());
    svJavaSetSupport(JOI_Desktop);
    EXPECT_FALSE(ioReadingFromStdin());  // true never overrides a desktop
    ioSetReadingFromStdin(false);
    EXPECT_FALSE(ioReadingFromStdin());
    svJavaSetSupport(JOI_None);
    // The false set above is remembered, so taking the desktop away does not bring back the
    // initial true.
    EXPECT_FALSE(ioReadingFromStdin());
}

}  // namespace
