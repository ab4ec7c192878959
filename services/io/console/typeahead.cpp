/*
 * Queues characters that arrive before anyone reads them and hands them out oldest first. One
 * process-wide ring holds them, and each access takes its mutex, so the calls may come from
 * different threads. ioGetChar() tries the ring, then the installed hook, then standard input. The
 * two hooks can each be set to one value for the life of the process, while the bell setting is
 * kept per machine.
 */
#include <services/io/console/typeahead.hpp>

#include <atomic>
#include <cstdio>
#include <mutex>
#include <stdexcept>
#include <string>

#include <boost/circular_buffer.hpp>

#include <capabilities/Capability.hpp>
#include <fl/i18n/convert.hpp>
#include <foundation/feature/Feature.hpp>
#include <foundation/log/diagnostic_logger.hpp>
#include <ovutil/capabilities_api/require.hpp>
#include <services/io/console/terminal.hpp>
#include <services/io/streams/display_characters.hpp>
#include <services/state/input_requester.hpp>

#include "services/common/per_machine.hpp"
#include "services/io/console/typeahead_detail.hpp"
#include "services/io/text/host_hooks_internal.hpp"
#include "services/io/text/hotlinks_internal.hpp"

namespace {

using foundation::log::basic_diagnostic_logger;

const basic_diagnostic_logger& typeAheadLog() {
    static const basic_diagnostic_logger log("services::io::typeaheadbuf");
    return log;
}
// Makes the logger during static initialisation instead of at the first queued character.
[[maybe_unused]] const auto& kTypeAheadLogAtLoad = typeAheadLog();

constexpr int kInfo = foundation::log::event_info;  // 8

// Characters typed ahead of the reader. The log tells how many characters
// moved, never which: they may be a password typed at an input prompt.
struct TypeAhead {
    std::mutex mutex;
    boost::circular_buffer<char> ring{services::io::detail::kTypeAheadCapacity};
};

TypeAhead& typeAhead() {
    static TypeAhead* buffer = new TypeAhead;  // never destroyed: keys may arrive at exit
    return *buffer;
}

std::atomic<int (*)(int, bool)> gGetCharFcn{nullptr};
std::atomic<void (*)()> gPostAddCharFcn{nullptr};

// 0 never set, 1 set to true, 2 set to false.
std::atomic<int> gReadingFromStdin{0};

template <class F>
void assignOnce(std::atomic<F>& slot, F f, const char* message) {
    // A failed exchange puts the slot's present value into `expected`. Setting the same pointer
    // again therefore passes, while a different one throws, and so does null once a hook is set.
    F expected = nullptr;
    if (slot.compare_exchange_strong(expected, f) || expected == f) {
        return;
    }
    throw std::logic_error(message);
}

// The bell of one machine: 0 it sounds, 1 it is off.
struct SetBuzz {
    int off;
    // Only the starting value comes from the capability; ioSetBuzz() can change it later.
    SetBuzz() : off(hasInteractiveCapabilities() ? 0 : 1) {}

    static bool hasInteractiveCapabilities() {
        capabilities::CapabilityList needed;
        needed |= capabilities::Capability::InteractiveCommandLine;
        try {
            ovutil::capabilities_api::requireCapabilities(needed);
            return true;
        } catch (const ovutil::capabilities_api::MissingCapabilityError&) {
            // Just the missing capability means "no"; another exception passes on to whoever asked
            // for the machine's record.
            return false;
        }
    }
};

}  // namespace

bool ioAddTypeAheadChar(char ch) {
    TypeAhead& t = typeAhead();
    {
        std::lock_guard lock(t.mutex);
        // push_back() on a full circular buffer would overwrite the oldest character. With 4096
        // queued, the next one is refused instead and the queue stays as it was.
        if (t.ring.full()) {
            return false;
        }
        t.ring.push_back(ch);
        KQ_LOG(typeAheadLog(), kInfo) << "CharAdded:\n" << t.ring.size() << " queued";
    }
    // Called after the lock is released: the mutex is not recursive, so a hook that reads or
    // counts the queue would otherwise block on itself.
    if (void (*postAdd)() = gPostAddCharFcn.load(std::memory_order_acquire)) {
        postAdd();
    }
    return true;
}

char ioGetTypeAheadChar() {
    char ch = 0;
    // An empty queue leaves `ch` at 0, the same result as a queued NUL; takeTypeAheadChar() tells
    // the two apart by its return value.
    services::io::detail::takeTypeAheadChar(ch);
    return ch;
}

std::size_t ioGetTypeAheadCount() {
    return services::io::detail::typeAheadCount();
}

int ioGetChar(int a, bool bypassHook, bool b) {
    // Pushes out pending text, such as a prompt, before the call may wait for input.
    std::fflush(stdout);
    int (*getchar)(int, bool) = gGetCharFcn.load(std::memory_order_acquire);
    // One locked take: a clear on another thread cannot come between the
    // count and the character.
    if (char ch; services::io::detail::takeTypeAheadChar(ch)) {
        // The cast fixes the sign whatever plain char is on the platform: byte 0xE9 comes back as
        // -23.
        return static_cast<signed char>(ch);
    }
    // `bypassHook` skips the hook alone; queued characters have already been served first.
    if (getchar && !bypassHook) {
        return getchar(a, b);
    }
    return std::getchar();
}

void ioSetGetCharFcn(int (*getchar)(int, bool)) {
    assignOnce(gGetCharFcn, getchar, "attempted to assign getchar_fcn twice to different values.");
}

void ioSetPostAddCharFcn(void (*postAdd)()) {
    assignOnce(gPostAddCharFcn, postAdd,
               "attempted to assign postaddchar_fcn twice to different values.");
}

bool ioReadingFromStdin() {
    // Only an explicit false settles the answer. Never set and set to true both leave it to the
    // desktop probe, so setting true does not force a true result.
    if (gReadingFromStdin.load(std::memory_order_acquire) == 2) {
        return false;
    }
    return !services::io::detail::probeDesktopInUse();
}

void ioSetReadingFromStdin(bool reading) {
    // Unlike the hooks, this may be set repeatedly, and the last call counts.
    gReadingFromStdin.exchange(reading ? 1 : 2, std::memory_order_acq_rel);
}

void ioBuzz() {
    if (services::common::perMachine<SetBuzz>().off == 0) {
        services::io::detail::sysBeep();
    }
}

int ioGetBuzz() {
    return services::common::perMachine<SetBuzz>().off == 0 ? 1 : 0;
}

void ioSetBuzz(int on) {
    // The record stores "off" while callers speak of "on": ioSetBuzz(5) stores 0, and ioGetBuzz()
    // then returns 1.
    services::common::perMachine<SetBuzz>().off = on == 0 ? 1 : 0;
}

namespace services::io {

std::u16string ioClearTypeAheadBuffer(HasTerminalEncoding encoding) {
    TypeAhead& t = typeAhead();
    // Held from the conversion through the clear, so a character added meanwhile is neither lost
    // nor returned twice. If the conversion throws, the queue keeps its characters.
    std::lock_guard lock(t.mutex);
    std::u16string text;
    if (encoding == 0) {
        // The ring may wrap round the end of its storage; linearize() makes the characters one
        // contiguous run in queue order. For an empty ring the length is 0, and the conversion
        // returns before it looks at the pointer.
        const char* bytes = t.ring.linearize();
        text = terminal::buffer_to_ustring(bytes, t.ring.size());
    } else {
        text = fl::i18n::to_ustring(std::string(t.ring.begin(), t.ring.end()));
    }
    // Taken before the clear, which would leave 0 to log.
    const std::size_t count = t.ring.size();
    t.ring.clear();
    KQ_LOG(typeAheadLog(), kInfo) << "CharsReturned:\n" << count << " characters";
    return text;
}

namespace detail {

bool takeTypeAheadChar(char& ch) {
    TypeAhead& t = typeAhead();
    std::lock_guard lock(t.mutex);
    // The test and the removal share one lock, so two readers cannot take the same character. `ch`
    // is left untouched when the queue is empty.
    if (t.ring.empty()) {
        return false;
    }
    ch = t.ring.front();
    t.ring.pop_front();
    KQ_LOG(typeAheadLog(), kInfo) << "CharGotten:\n" << t.ring.size() << " queued";
    return true;
}

std::size_t typeAheadCount() {
    TypeAhead& t = typeAhead();
    std::lock_guard lock(t.mutex);
    // True only at this moment: another thread may add or take a character as soon as the lock is
    // released.
    return t.ring.size();
}

void clearTypeAhead() {
    TypeAhead& t = typeAhead();
    std::lock_guard lock(t.mutex);
    t.ring.clear();
}

}  // namespace detail

// Declared with the display characters; it queues into this buffer.
void keyPressHelperFcn(char key, const std::string& /*context*/) {
    static foundation::feature::Feature<1> dotFeature("js_singlekeypress_DOT");
    const ovutil::prompt::InputRequester requester = services::prompt::getInputRequester();
    // Requesters 4 and 8 pass by themselves, while others need the DOT feature. Either way
    // js_singlekeypress must also be on before the key is queued.
    if (requester != 4 && requester != 8 && !dotFeature) {
        return;
    }
    static foundation::feature::Feature<1> singleKeyPress("js_singlekeypress");
    if (singleKeyPress) {
        // A full buffer drops the key; nobody is told.
        ioAddTypeAheadChar(key);
    }
}

}  // namespace services::io
