// The host's hook table and the window-system forwarders.

#include <services/io/text/host_hooks.hpp>

#include <cstring>
#include <stdexcept>
#include <string>

#include <boost/make_shared.hpp>
#include <gtest/gtest.h>

#include <services/io/streams/OVStream.hpp>
#include <services/io/text/paging.hpp>
#include <services/system_events/redraw_hooks.hpp>
#include <ut/interrupt.hpp>

#include "services/io/text/host_hooks_internal.hpp"
#include "support/vm.hpp"

namespace {

using namespace services::io::detail;

// Installs hook functions through svSetIoCallbacks and the svSetWS setters and checks what the
// forwarding calls answer before and after. A slot of the table can be filled once: null entries
// are skipped, the same pointer is accepted again, and a different one raises before any slot
// changes. The window-system slots instead take the last non-null pointer. The tests count on
// empty slots at their start, as the table offers no way to replace a hook.
oxArray* sizeA(const oxArray*) {
    return nullptr;
}
// The conflict test needs a second function with an address of its own; what it answers plays no
// part.
oxArray* sizeB(const oxArray*) {
    return nullptr;
}
int protocol7() {
    return 7;
}
int flushRead3() {
    return 3;
}
// Puts a prefix before the name, so a test sees both that this hook ran and which name it was
// given.
bool findA(const char* name, bool, char* result) {
    std::strcpy(result, "/found/");
    std::strcat(result, name);
    return true;
}
bool findW(const std::u16string&, bool, std::u16string& result) {
    result = u"wide";
    return true;
}
// Writes as much as it is allowed to, and no terminator.
bool findFillsBuffer(const char*, bool, char* result) {
    std::memset(result, 'f', kSvFindFirstFileBufferSize);
    return true;
}

// Value initialization sets every pointer of the table to null, so a test fills in just the slots
// it is about.
_svIoCallbacks emptyTable() {
    return _svIoCallbacks{};
}

TEST(TextHostHooks, DefaultsBeforeTheHostInstallsAnything) {
    EXPECT_EQ(svIOGetLineProtocol(), 0);
    EXPECT_EQ(services::svWS_AddWorkProc(nullptr, nullptr), -1);
    EXPECT_EQ(services::svWS_RemoveWorkProc(nullptr, nullptr), -1);
    EXPECT_EQ(svWS_JavaGetDesktopHWND(), 0);
    EXPECT_EQ(svWS_JavaGetCommandWindowHWND(), 0);
    EXPECT_EQ(flushReadHook(), -1);
    EXPECT_EQ(svCallSizeFcn(nullptr), nullptr);
    char buffer[8] = "x";
    EXPECT_FALSE(svFindFirstFileName("a", false, buffer));
    std::u16string result = u"old";
    EXPECT_FALSE(svFindFirstFileName(u"a", false, result));
    // Without a hook the first UTF-16 lookup clears the old result, while the W lookup below
    // leaves it untouched.
    EXPECT_EQ(result, u"");
    result = u"old";
    EXPECT_FALSE(svFindFirstFileNameW(u"a", false, result));
    EXPECT_EQ(result, u"old");
    // These calls answer nothing; the test is that each returns although its slot is empty.
    svIOSetupLineProtocol();
    svWriterThreadPassThrough(true);
    sysBeep();
    deleteLineHook();
    svWS_RaiseXterm();
    svWS_JavaShowCommandWindow();
    services::svWS_ExecuteDuringPauseOnWindows();
}

TEST(TextHostHooks, AllNullTableChangesNothing) {
    const _svIoCallbacks table = emptyTable();
    EXPECT_NO_THROW(svSetIoCallbacks(&table));
    EXPECT_EQ(svIOGetLineProtocol(), 0);
}

TEST(TextHostHooks, SameTableTwiceIsAcceptedADifferentOneChangesNoSlot) {
    _svIoCallbacks first = emptyTable();
    first.sizeFcn = &sizeA;
    first.getLineProtocol = &protocol7;
    svSetIoCallbacks(&first);
    EXPECT_NO_THROW(svSetIoCallbacks(&first));

    _svIoCallbacks second = first;
    second.sizeFcn = &sizeB;
    second.flushRead = &flushRead3;  // after the conflicting slot
    try {
        svSetIoCallbacks(&second);
        ADD_FAILURE() << "no error";
    } catch (const std::logic_error& e) {
        EXPECT_STREQ(e.what(), "attempted to assign funcPtr twice to different values.");
    }
    EXPECT_EQ(svIOGetLineProtocol(), 7);
    // The slot that did not conflict is still empty, so the error came before anything of the
    // second table was stored.
    EXPECT_EQ(flushReadHook(), -1);

    // The same rule for the beep setter.
    svSetWS_SysBeepFcn(+[] {});
    EXPECT_THROW(svSetWS_SysBeepFcn(+[] { std::puts(""); }), std::logic_error);
}

TEST(TextHostHooks, ConflictFoundLateInstallsNothingEarlier) {
    _svIoCallbacks first = emptyTable();
    first.flushRead = &flushRead3;
    svSetIoCallbacks(&first);
    _svIoCallbacks second = emptyTable();
    second.getLineProtocol = &protocol7;  // before the conflicting slot
    second.flushRead = +[] { return 4; };
    EXPECT_THROW(svSetIoCallbacks(&second), std::logic_error);
    // The whole table is checked before the first write, so even a slot ahead of the conflict
    // keeps its default.
    EXPECT_EQ(svIOGetLineProtocol(), 0);
    EXPECT_EQ(flushReadHook(), 3);
}

TEST(TextHostHooks, FindFirstFileNeedsTheNarrowHook) {
    _svIoCallbacks wideOnly = emptyTable();
    wideOnly.findFirstFileNameW = &findW;
    svSetIoCallbacks(&wideOnly);
    std::u16string result;
    // The wide hook alone is not used: the lookup answers false as long as the narrow slot is
    // empty.
    EXPECT_FALSE(svFindFirstFileNameW(u"a", false, result));

    _svIoCallbacks both = emptyTable();
    both.findFirstFileName = &findA;
    both.findFirstFileNameW = &findW;
    // This second table is accepted because it repeats the wide pointer and fills a slot that was
    // still null.
    svSetIoCallbacks(&both);
    EXPECT_TRUE(svFindFirstFileName(u"caf\u00e9", true, result));
    // The name goes to the narrow hook as UTF-8 and its answer comes back as UTF-16, so the
    // accented letter survives both ways.
    EXPECT_EQ(result, u"/found/caf\u00e9");
    EXPECT_TRUE(svFindFirstFileNameW(u"a", false, result));
    EXPECT_EQ(result, u"wide");
}

TEST(TextHostHooks, FindFirstFileAnswerIsCutToItsBuffer) {
    _svIoCallbacks table = emptyTable();
    table.findFirstFileName = &findFillsBuffer;
    svSetIoCallbacks(&table);
    std::u16string result;
    EXPECT_TRUE(svFindFirstFileName(u"a", false, result));
    // The hook filled the whole buffer without a terminator; the last place is kept for one, so
    // one character less comes back.
    EXPECT_EQ(result, std::u16string(kSvFindFirstFileBufferSize - 1, u'f'));
}

TEST(TextHostHooks, DefaultSleepRoundsToMillisecondsAndNeverGoesBelowZero) {
    EXPECT_EQ(sleepHook(-5), 0);
    // NaN counts as no wait, just like a negative time.
    EXPECT_EQ(sleepHook(std::numeric_limits<double>::quiet_NaN()), 0);
    const auto start = std::chrono::steady_clock::now();
    // The argument is in seconds: 0.0204 is 20.4 ms, rounded to 20. The check sets just a lower
    // limit, as a sleep may last longer.
    EXPECT_EQ(sleepHook(0.0204), 0);
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(20));
}

int gRaised = 0;

TEST(TextHostHooks, WindowSystemSlotsAreReplacedByTheLastNonNull) {
    svSetWS_RaiseXtermFcn(+[] { gRaised = 1; });
    svSetWS_RaiseXtermFcn(+[] { gRaised = 2; });
    svSetWS_RaiseXtermFcn(nullptr);
    svWS_RaiseXterm();
    EXPECT_EQ(gRaised, 2);

    // The first pointer answers for the command window, the second for the desktop. The null ones
    // leave their slots as they are.
    svSetWS_JavaCallBackFcns(
        +[] { return 11LL; }, +[] { return 12LL; }, nullptr, nullptr, nullptr);
    EXPECT_EQ(svWS_JavaGetCommandWindowHWND(), 11);
    EXPECT_EQ(svWS_JavaGetDesktopHWND(), 12);
    svResetWS_JavaCallBackFcns();
    EXPECT_EQ(svWS_JavaGetCommandWindowHWND(), 0);
    svWS_JavaRegisterNativeWindow(1, true);

    services::svSetWS_WorkProcFcns(
        +[](void (*)(void*), void*) { return 5; }, nullptr);
    EXPECT_EQ(services::svWS_AddWorkProc(nullptr, nullptr), 5);
    // The null in second place left this slot empty, so it still answers the default -1.
    EXPECT_EQ(services::svWS_RemoveWorkProc(nullptr, nullptr), -1);

    services::svSetWS_EventFcns(
        nullptr, nullptr, +[] { gRaised = 3; }, nullptr, nullptr);
    svWS_ProcessSynchronousSystemEvents();
    EXPECT_EQ(gRaised, 3);
    svWS_DisableUserEvents();
    svWS_ProcessSynchronousSystemEvents();
    EXPECT_EQ(gRaised, 3);
}

// The function pointers used as hooks cannot capture, so they count in globals. Nothing sets these
// back, and both tests that use them expect to start from 0, so each needs a fresh process.
int gCommits = 0;
int gEvents = 0;

TEST(TextHostHooks, ProcessEventsUntilCommitsAndPolls) {
    testsupport::ActiveVm vm;
    sysq::addCommitDatabaseUpdateHook([](bool flag) {
        EXPECT_FALSE(flag);
        ++gCommits;
    });
    services::svSetWS_EventFcns(
        nullptr, nullptr, nullptr, nullptr, +[] { ++gEvents; });
    // The commit comes before the question: a condition that holds at once still costs one pass
    // but polls no events.
    services::svWS_ProcessEventsUntil([] { return true; });
    EXPECT_EQ(gCommits, 1);
    EXPECT_EQ(gEvents, 0);
    int asked = 0;
    // The condition is asked three times, giving 1 + 3 = 4 commits in all. Events are polled after
    // the two negative answers and not after the last.
    services::svWS_ProcessEventsUntil([&] { return ++asked == 3; });
    EXPECT_EQ(gCommits, 4);
    EXPECT_EQ(gEvents, 2);
    EXPECT_THROW(services::svWS_ProcessEventsUntil({}), std::bad_function_call);
    // The condition below never holds, so the pending interrupt is what ends the loop, as an
    // exception.
    utSetInterruptPending(true);
    EXPECT_THROW(services::svWS_ProcessEventsUntil([] { return false; }), utInterruptException);
}

TEST(TextHostHooks, ExecuteDuringPauseRunsWithOneAndCommits) {
    testsupport::ActiveVm vm;
    sysq::addCommitDatabaseUpdateHook([](bool) { ++gCommits; });
    services::svWS_SetExecuteDuringPauseFunctor(+[](boost::optional<std::size_t> n) {
        // The functor gets an optional that holds 1, not an empty one.
        EXPECT_TRUE(n && *n == 1);
        ++gEvents;
        return true;
    });
    services::svWS_ExecuteDuringPauseOnWindows();
    EXPECT_EQ(gEvents, 1);
    EXPECT_EQ(gCommits, 1);
}

TEST(TextHostHooks, FlushAndStopPrinting) {
    testsupport::ActiveVm vm;
    EXPECT_TRUE(ioFlush());
    // ioFlush answers with the state of the output stream, so a stream marked bad makes it false;
    // clear() then restores the stream.
    services::io::OVStream::OVOut().setstate(std::ios::badbit);
    EXPECT_FALSE(ioFlush());
    services::io::OVStream::OVOut().clear();
    services::io::setStopPrintingFlag(true);
    EXPECT_EQ(ioStopPrinting(), 1);
    // Reading the flag also resets it, so one stop request is reported once.
    EXPECT_EQ(ioStopPrinting(), 0);
}

}  // namespace
