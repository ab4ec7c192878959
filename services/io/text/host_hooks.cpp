// The host's hook table and the window-system forwarders.

#include <services/io/text/host_hooks.hpp>

#include <atomic>
#include <chrono>
#include <cmath>
#include <mutex>
#include <stdexcept>
#include <thread>
#include <vector>

#include <fl/i18n/convert.hpp>
#include <services/io/streams/OVStream.hpp>
#include <services/filesystem/search_path.hpp>
#include <services/io/text/paging.hpp>
#include <ut/interrupt.hpp>

#include "services/io/text/host_hooks_internal.hpp"

namespace {

void beepDefault() {}

// Sleeps the time rounded to milliseconds; negative and NaN times sleep none.
int sleepDefault(double seconds) {
    // Rounding comes first, so 0.0004 seconds becomes 0 ms and 1.5 seconds becomes 1500 ms.
    double ms = std::round(seconds * 1000.0);
    // The negated test also catches NaN, for which every ordered comparison is false.
    if (!(ms > 0)) {
        ms = 0;
    }
    // The cap keeps the conversion to an integer defined for huge or infinite times.
    ms = std::min(ms, 2147483647.0);
    std::this_thread::sleep_for(std::chrono::milliseconds(static_cast<long long>(ms)));
    // Returns the whole seconds slept, with the fraction cut off: 1500 ms gives 1.
    return static_cast<int>(ms / 1000.0);
}

oxArray* sizeDefault(const oxArray*) {
    return nullptr;
}
int lineProtocolDefault() {
    return 0;
}
void setupLineProtocolDefault() {}
void passThroughDefault(bool) {}
void addCommandTextDefault(char*) {}
int flushReadDefault() {
    // The answer while no host hook is installed.
    return -1;
}
void deleteLineDefault() {}
void raiseDefault() {}

using FindFn = bool (*)(const char*, bool, char*);
using FindWFn = bool (*)(const std::u16string&, bool, std::u16string&);

// One assign-once slot of the hook table.
template <class F>
struct Slot {
    // Kept beside the current value so that an untouched slot can be told from an assigned one.
    const F start;
    std::atomic<F> fn;
    explicit Slot(F initial) : start(initial), fn(initial) {}
    // The acquire load pairs with the release store in Assignments, so a reader that sees a hook
    // also sees what was written before it was installed.
    F get() const { return fn.load(std::memory_order_acquire); }
};

struct HookTable {
    // The two find slots start null, so their callers test for null. The other slots start on a
    // callable default and take new entries through addIfSet, which skips null, so they are called
    // without a test.
    Slot<FindFn> findFirstFileName{nullptr};
    Slot<void (*)()> sysBeep{&beepDefault};
    Slot<int (*)(double)> sleep{&sleepDefault};
    Slot<oxArray* (*)(const oxArray*)> sizeFcn{&sizeDefault};
    Slot<int (*)()> getLineProtocol{&lineProtocolDefault};
    Slot<void (*)()> setupLineProtocol{&setupLineProtocolDefault};
    Slot<void (*)(bool)> writerThreadPassThrough{&passThroughDefault};
    Slot<void (*)(char*)> writerThreadAddCommandText{&addCommandTextDefault};
    Slot<int (*)()> flushRead{&flushReadDefault};
    Slot<void (*)()> deleteCurrentLine{&deleteLineDefault};
    Slot<FindWFn> findFirstFileNameW{nullptr};
};

// Built on first use, so the table is ready even for calls made while other statics are being
// initialized.
HookTable& hooks() {
    static HookTable table;
    return table;
}

// Installers are serialized so that a table is checked whole before any of
// its entries is installed; readers never lock.
std::mutex& installMutex() {
    static std::mutex mutex;
    return mutex;
}

[[noreturn]] void throwAssignedTwice() {
    throw std::logic_error("attempted to assign funcPtr twice to different values.");
}

// The pending assignments of one call.
class Assignments {
  public:
    // Checks an entry and queues its store without touching the slot. A slot still at its start
    // value takes any entry, and repeating the held entry is accepted; if it holds B, adding B
    // again passes but adding C throws. Because nothing has been stored yet, a throw leaves the
    // earlier entries of the same call uninstalled too.
    template <class F>
    void add(Slot<F>& slot, F entry) {
        const F held = slot.get();
        if (held != slot.start && held != entry) {
            throwAssignedTwice();
        }
        // The slot is captured by reference, which is sound because slots live in the static table
        // and outlast this object.
        fInstall.push_back([&slot, entry] { slot.fn.store(entry, std::memory_order_release); });
    }
    template <class F>
    void addIfSet(Slot<F>& slot, F entry) {
        if (entry != nullptr) {
            add(slot, entry);
        }
    }
    // Call this once every add has passed. The stores happen one after another, so a reader
    // without the lock may briefly see some new hooks and some old ones.
    void install() const {
        for (const auto& step : fInstall) {
            step();
        }
    }

  private:
    std::vector<std::function<void()>> fInstall;
};

// Window-system slots: replaced whenever the host sets them.
std::atomic<void (*)()> gRaise{&raiseDefault};
// These stay null until the host sets them, and each caller tests for that; gRaise has a default
// and is called directly.
std::atomic<void (*)()> gSynchronousEvents{nullptr};
std::atomic<void (*)()> gProcessEvents{nullptr};
std::atomic<int (*)(void (*)(void*), void*)> gAddWorkProc{nullptr};
std::atomic<int (*)(void (*)(void*), void*)> gRemoveWorkProc{nullptr};
std::atomic<bool (*)(boost::optional<std::size_t>)> gExecuteDuringPause{nullptr};

long long handleDefault() {
    return 0;
}
void registerWindowDefault(long long, bool) {}
void showDefault() {}
void unregisterWindowDefault(long long) {}

std::atomic<long long (*)()> gCommandWindowHandle{nullptr};
std::atomic<long long (*)()> gDesktopHandle{nullptr};
std::atomic<void (*)(long long, bool)> gRegisterNativeWindow{nullptr};
std::atomic<void (*)()> gShowCommandWindow{nullptr};
std::atomic<void (*)(long long)> gUnregisterNativeWindow{nullptr};

std::atomic<void (*)(bool)> gCommitDatabaseUpdates{nullptr};

// Runs the installed commit function with false, or does nothing while there is none.
void commitDisplayUpdates() {
    if (auto commit = gCommitDatabaseUpdates.load(std::memory_order_acquire)) {
        commit(false);
    }
}

// A null argument leaves the current function in place, so setters built on this cannot clear a
// slot. Clearing takes a direct store, as in svWS_DisableUserEvents.
template <class F>
void replaceIfSet(std::atomic<F>& slot, F fn) {
    if (fn != nullptr) {
        slot.exchange(fn, std::memory_order_acq_rel);
    }
}

template <class F>
F load(const std::atomic<F>& slot) {
    return slot.load(std::memory_order_acquire);
}

}  // namespace

// Installs a whole table or none of it: every entry is checked under the lock before the first
// store. Null entries leave their slots alone, apart from the wide finder, and a null table is
// ignored.
void svSetIoCallbacks(const _svIoCallbacks* table) {
    if (table == nullptr) {
        return;
    }
    HookTable& h = hooks();
    std::lock_guard lock(installMutex());
    Assignments pending;
    // The narrow finder decides for the pair. Without it neither slot changes; with it the wide
    // entry is added even when null, so a null one conflicts with a wide finder installed earlier.
    if (table->findFirstFileName != nullptr) {
        pending.add(h.findFirstFileName, table->findFirstFileName);
        pending.add(h.findFirstFileNameW, table->findFirstFileNameW);
    }
    pending.addIfSet(h.sysBeep, table->sysBeep);
    pending.addIfSet(h.sleep, table->sleep);
    pending.addIfSet(h.sizeFcn, table->sizeFcn);
    pending.addIfSet(h.getLineProtocol, table->getLineProtocol);
    pending.addIfSet(h.setupLineProtocol, table->setupLineProtocol);
    pending.addIfSet(h.writerThreadPassThrough, table->writerThreadPassThrough);
    pending.addIfSet(h.writerThreadAddCommandText, table->writerThreadAddCommandText);
    pending.addIfSet(h.flushRead, table->flushRead);
    pending.addIfSet(h.deleteCurrentLine, table->deleteCurrentLine);
    pending.install();
}

// Shares the slot, the lock and the assign-once rule with svSetIoCallbacks, so a different beep
// set through either path throws std::logic_error in the other.
void svSetWS_SysBeepFcn(void (*beep)()) {
    std::lock_guard lock(installMutex());
    Assignments pending;
    pending.addIfSet(hooks().sysBeep, beep);
    pending.install();
}

void svSetWS_RaiseXtermFcn(void (*raise)()) {
    replaceIfSet(gRaise, raise);
}

void svWS_RaiseXterm() {
    load(gRaise)();
}

// Stores null directly. A svWS_ProcessEventsUntil loop already under way goes on with the function
// it loaded at its start.
void svWS_DisableUserEvents() {
    gSynchronousEvents.store(nullptr, std::memory_order_release);
    gProcessEvents.store(nullptr, std::memory_order_release);
}

void svWS_ProcessSynchronousSystemEvents() {
    if (auto fn = load(gSynchronousEvents)) {
        fn();
    }
}

// The five slots are replaced independently, and a null argument keeps that slot's earlier
// function.
void svSetWS_JavaCallBackFcns(long long (*commandWindowHandle)(), long long (*desktopHandle)(),
                              void (*registerNativeWindow)(long long, bool),
                              void (*showCommandWindow)(),
                              void (*unregisterNativeWindow)(long long)) {
    replaceIfSet(gCommandWindowHandle, commandWindowHandle);
    replaceIfSet(gDesktopHandle, desktopHandle);
    replaceIfSet(gRegisterNativeWindow, registerNativeWindow);
    replaceIfSet(gShowCommandWindow, showCommandWindow);
    replaceIfSet(gUnregisterNativeWindow, unregisterNativeWindow);
}

// Puts do-nothing functions in the slots, so the forwarders behave as they did before any were
// set: handles read 0 and the other calls have no effect. The host may install new functions
// afterwards.
void svResetWS_JavaCallBackFcns() {
    gCommandWindowHandle.store(&handleDefault, std::memory_order_release);
    gDesktopHandle.store(&handleDefault, std::memory_order_release);
    gRegisterNativeWindow.store(&registerWindowDefault, std::memory_order_release);
    gShowCommandWindow.store(&showDefault, std::memory_order_release);
    gUnregisterNativeWindow.store(&unregisterWindowDefault, std::memory_order_release);
}

long long svWS_JavaGetCommandWindowHWND() {
    auto fn = load(gCommandWindowHandle);
    return fn ? fn() : 0;
}

long long svWS_JavaGetDesktopHWND() {
    auto fn = load(gDesktopHandle);
    return fn ? fn() : 0;
}

void svWS_JavaRegisterNativeWindow(long long window, bool flag) {
    if (auto fn = load(gRegisterNativeWindow)) {
        fn(window, flag);
    }
}

void svWS_JavaShowCommandWindow() {
    if (auto fn = load(gShowCommandWindow)) {
        fn();
    }
}

void svWS_JavaUnregisterNativeWindow(long long window) {
    if (auto fn = load(gUnregisterNativeWindow)) {
        fn(window);
    }
}

// Without a hook this returns false and leaves the result buffer untouched.
bool svFindFirstFileName(const char* name, bool flag, char* result) {
    const FindFn fn = hooks().findFirstFileName.get();
    return fn ? fn(name, flag, result) : false;
}

// Goes through the narrow hook by way of UTF-8. The hook is not told the buffer size, so it must
// keep within kSvFindFirstFileBufferSize. The result is overwritten even when nothing is found;
// without a hook it becomes empty.
bool svFindFirstFileName(const std::u16string& name, bool flag, std::u16string& result) {
    const std::string narrow = fl::i18n::utf16_to_utf8(name);
    // A buffer per call, terminated after the hook so that an answer that
    // filled it whole still ends inside it.
    std::vector<char> buffer(kSvFindFirstFileBufferSize, '\0');
    bool found = false;
    if (const FindFn fn = hooks().findFirstFileName.get()) {
        found = fn(narrow.c_str(), flag, buffer.data());
    }
    buffer.back() = '\0';
    result = fl::i18n::utf8_to_utf16(buffer.data());
    return found;
}

// Passes UTF-16 straight to the wide hook; unlike the overload above, it leaves the result
// unchanged when no hook is installed.
bool svFindFirstFileNameW(const std::u16string& name, bool flag, std::u16string& result) {
    const FindWFn fn = hooks().findFirstFileNameW.get();
    return fn ? fn(name, flag, result) : false;
}

int svIOGetLineProtocol() {
    return hooks().getLineProtocol.get()();
}

void svIOSetupLineProtocol() {
    hooks().setupLineProtocol.get()();
}

void svWriterThreadPassThrough(bool passThrough) {
    hooks().writerThreadPassThrough.get()(passThrough);
}

void svWriterThreadAddCommandText(char* text) {
    hooks().writerThreadAddCommandText.get()(text);
}

// Both streams are flushed before either is tested, so a failure on the output stream does not
// keep the error stream from being flushed.
bool ioFlush() {
    services::io::OVStream& out = services::io::OVStream::OVOut();
    out.flush();
    services::io::OVStream& err = services::io::OVStream::OVErr();
    err.flush();
    return !out.bad() && !err.bad();
}

int ioStopPrinting() {
    return services::io::stopPrinting() ? 1 : 0;
}

namespace services::io::detail {

void sysBeep() {
    hooks().sysBeep.get()();
}

int flushReadHook() {
    return hooks().flushRead.get()();
}

void deleteLineHook() {
    hooks().deleteCurrentLine.get()();
}

int sleepHook(double seconds) {
    return hooks().sleep.get()(seconds);
}

oxArray* svCallSizeFcn(const oxArray* array) {
    return hooks().sizeFcn.get()(array);
}

// An unconditional store, so passing null removes the commit function, and a later call may
// replace it.
void installCommitDatabaseUpdates(void (*commit)(bool)) {
    gCommitDatabaseUpdates.store(commit, std::memory_order_release);
}

}  // namespace services::io::detail

namespace services {

// Of the five callbacks, the synchronous-event and process-event functions are kept.
void svSetWS_EventFcns(bool (*)(int, long long), int (*)(void (*)(long long)),
                       void (*synchronousEvents)(), void (*)(), void (*processEvents)()) {
    replaceIfSet(gSynchronousEvents, synchronousEvents);
    replaceIfSet(gProcessEvents, processEvents);
}

// Alternates between the condition and the host's event function until the condition holds. It can
// also end by an exception from the interrupt check, the condition or a hook.
void svWS_ProcessEventsUntil(const std::function<bool()>& done) {
    const auto processEvents = load(gProcessEvents);
    // Updates are committed once before the first test, so they go out even when the condition
    // already holds.
    commitDisplayUpdates();
    for (;;) {
        // An empty condition throws std::bad_function_call, after that first commit but before any
        // events are processed.
        if (!done) {
            throw std::bad_function_call();
        }
        if (done()) {
            return;
        }
        if (processEvents) {
            processEvents();
        }
        commitDisplayUpdates();
        // Checked at the end of each pass, so a pending interrupt ends a wait whose condition
        // never comes true.
        utInterruptState::ThrowIfInterruptPending();
    }
}

void svSetWS_WorkProcFcns(int (*add)(void (*)(void*), void*),
                          int (*remove)(void (*)(void*), void*)) {
    replaceIfSet(gAddWorkProc, add);
    replaceIfSet(gRemoveWorkProc, remove);
}

// Returns the host's own result, or -1 while no hook is installed.
int svWS_AddWorkProc(void (*procedure)(void*), void* data) {
    auto fn = load(gAddWorkProc);
    return fn ? fn(procedure, data) : -1;
}

int svWS_RemoveWorkProc(void (*procedure)(void*), void* data) {
    auto fn = load(gRemoveWorkProc);
    return fn ? fn(procedure, data) : -1;
}

void svWS_SetExecuteDuringPauseFunctor(bool (*execute)(boost::optional<std::size_t>)) {
    replaceIfSet(gExecuteDuringPause, execute);
}

void svWS_ExecuteDuringPauseOnWindows() {
    if (auto fn = load(gExecuteDuringPause)) {
        // Updates are committed only after a hook has run; its bool result is not used.
        fn(boost::optional<std::size_t>(1));
        commitDisplayUpdates();
    }
}

}  // namespace services

namespace {
// The file functions look names up along the search path through the
// host's find-first-file hooks.
const bool searchPathJoined = [] {
    // Runs during static initialization. The lambdas look the hooks up at each call, so the host
    // may install its finders later.
    services::filesystem::setFindFirstFileNameFunctions(
        [](const std::u16string& name, bool flag, std::u16string& found) {
            // The UTF-16 arguments select the overload that converts and calls the narrow hook.
            return svFindFirstFileName(name, flag, found);
        },
        [](const std::u16string& name, bool flag, std::u16string& found) {
            return svFindFirstFileNameW(name, flag, found);
        });
    return true;
}();
}  // namespace
