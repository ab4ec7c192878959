#include <ovutil/io/ActiveCmdWinSinkProxy.hpp>

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <mutex>
#include <stdexcept>
#include <type_traits>

#include <boost/make_shared.hpp>

#include <foundation/usm/Detail.hpp>
#include <platform/InlineMutex.hpp>

#include <fl/i18n/utf.hpp>

#include "record_copy.hpp"

namespace ovutil::io {

namespace {

namespace usm = foundation::usm;

// Moves on, under a slot's mutex, whenever an active sink changes, and when
// a machine's slots end: what a thread found in a slot stays right while the
// epoch and the thread's machine are those it was found under.
std::atomic<std::uint64_t> gSlotsEpoch{0};

// The active sinks of one virtual machine (or of the threads without one).
// Taking a sink takes the mutex, for as long as a copy of a pointer takes.
struct ActiveSinks {
    ActiveSinks() = default;
    ActiveSinks(const ActiveSinks&) = delete;
    ActiveSinks& operator=(const ActiveSinks&) = delete;
    ~ActiveSinks() { gSlotsEpoch.fetch_add(1, std::memory_order_release); }

    platform::InlineMutex mutex;
    boost::shared_ptr<OVSink> sinks[2];
};

ActiveSinks& processSinks() {
    static ActiveSinks* sinks = new ActiveSinks;  // never destroyed: used at exit
    return *sinks;
}

// The calling thread's machine's slots. The last answer is cached per thread
// under the context's serial, which a context never reuses.
ActiveSinks& activeSinks() {
    struct Cache {
        usm::VmContext* context = nullptr;
        std::uint64_t serial = 0;
        ActiveSinks* sinks = nullptr;
    };
    thread_local Cache cache;
    usm::VmContext* context = usm::currentContextPtr();
    if (!context) {
        return processSinks();
    }
    const std::uint64_t serial = context->serial();
    if (cache.context == context && cache.serial == serial) {
        return *cache.sinks;
    }
    ActiveSinks& sinks = usm::getOrCreate<ActiveSinks, usm::scope::Ovm>();
    cache = {context, serial, &sinks};
    return sinks;
}

boost::shared_ptr<OVSink> activeSink(StreamTypeEnum kind) {
    ActiveSinks& slots = activeSinks();
    std::lock_guard lock(slots.mutex);
    return slots.sinks[kind];
}

// A thread's own shares of the active sink of one kind and of that sink's
// buffer of one character type, as the thread last found them. A write then
// copies no shared pointer and takes no lock while nothing changed, and the
// sink and buffer it writes into stay alive even if another thread replaces
// the sink meanwhile (the thread lets go of its shares at its next write or
// at its end).
template <class Char>
struct HeldSink {
    usm::VmContext* context = nullptr;
    std::uint64_t epoch = 0;
    bool found = false;
    bool inUse = false;  // an operation is on them
    boost::shared_ptr<OVSink> sink;
    boost::shared_ptr<std::basic_streambuf<Char>> buffer;

    HeldSink() = default;
    HeldSink(const HeldSink&) = delete;
    HeldSink& operator=(const HeldSink&) = delete;
    // A sink that ends with the thread and writes here once more finds the
    // shares gone, not half destroyed.
    ~HeldSink() { release(); }

    void release() noexcept {
        found = false;
        inUse = true;
        boost::shared_ptr<std::basic_streambuf<Char>> b = std::move(buffer);
        boost::shared_ptr<OVSink> s = std::move(sink);
        b.reset();
        s.reset();
        inUse = false;
    }

    static HeldSink& of(StreamTypeEnum kind);
};

// A thread's shares of both kinds, for both character types: one object, so
// that its end with the thread is certain (a thread-local variable template
// is not).
struct HeldSinks {
    HeldSink<char> narrow[2];
    HeldSink<char16_t> unicode[2];
};

// Initial-exec: read on every write; the library is loaded with the program.
thread_local HeldSinks tHeldSinks __attribute__((tls_model("initial-exec")));

template <class Char>
HeldSink<Char>& HeldSink<Char>::of(StreamTypeEnum kind) {
    if constexpr (std::is_same_v<Char, char>) {
        return tHeldSinks.narrow[kind];
    } else {
        return tHeldSinks.unicode[kind];
    }
}

// The calling thread's shares of the sink it replaced go with the sink's
// slot share, so that a sink replaced on the thread that writes ends there
// and then (another thread's shares go at its next write).
void releaseHeldSinks(StreamTypeEnum kind) noexcept {
    if (!HeldSink<char>::of(kind).inUse) {
        HeldSink<char>::of(kind).release();
    }
    if (!HeldSink<char16_t>::of(kind).inUse) {
        HeldSink<char16_t>::of(kind).release();
    }
}


std::FILE* consoleOf(StreamTypeEnum kind) {
    return kind == ERROR_STREAM ? stderr : stdout;
}

// Writes to the console of a stream kind while it has no active sink: narrow
// text as it is, UTF-16 text as UTF-8.
template <class Char>
class Console;

template <>
class Console<char> {
  public:
    std::streamsize write(std::FILE* out, const char* s, std::streamsize n) {
        return static_cast<std::streamsize>(std::fwrite(s, 1, static_cast<std::size_t>(n), out));
    }
};

template <>
class Console<char16_t> {
  public:
    // Threads of several machines may meet here; the encoder's pending half
    // of a surrogate pair is shared, so it is guarded.
    std::streamsize write(std::FILE* out, const char16_t* s, std::streamsize n) {
        std::lock_guard lock(fMutex);
        char bytes[1024 + 4];
        std::size_t used = 0;
        std::streamsize done = 0;
        auto emit = [&](char b) { bytes[used++] = b; };
        for (std::streamsize i = 0; i < n; ++i) {
            fEncoder.put(s[i], emit);
            if (used >= 1024) {
                if (std::fwrite(bytes, 1, used, out) != used) {
                    return done;
                }
                used = 0;
                done = i + 1;
            }
        }
        if (used != 0 && std::fwrite(bytes, 1, used, out) != used) {
            return done;
        }
        return n;
    }

  private:
    std::mutex fMutex;
    fl::i18n::Utf16Encoder fEncoder;
};

// A proxy buffer (narrow or UTF-16): each operation goes to the active sink's
// buffer of the same kind, or to the console while there is none.
template <class Char>
class ProxyBuffer final : public std::basic_streambuf<Char> {
    using Base = std::basic_streambuf<Char>;

  public:
    using typename Base::int_type;
    using typename Base::traits_type;

    explicit ProxyBuffer(StreamTypeEnum kind) : fKind(kind) {}

  protected:
    int_type overflow(int_type c) override {
        if (traits_type::eq_int_type(c, traits_type::eof())) {
            return traits_type::not_eof(c);
        }
        const Char ch = traits_type::to_char_type(c);
        return xsputn(&ch, 1) == 1 ? c : traits_type::eof();
    }

    // What reached the destination is copied into the diary and the log, as
    // far as the destination takes part in them (the console does in both).
    std::streamsize xsputn(const Char* s, std::streamsize n) override {
        std::streamsize done = 0;
        deliver([&](Base& buffer) { done = buffer.sputn(s, n); }, [&] { done = n; },
                [&] { done = fConsole.write(consoleOf(fKind), s, n); },
                [&](bool diary, bool log) { detail::copyToRecords(fKind, s, done, diary, log); });
        return done;
    }

    int sync() override {
        int result = 0;
        deliver([&](Base& buffer) { result = buffer.pubsync(); }, [] {},
                [&] { result = std::fflush(consoleOf(fKind)) == 0 ? 0 : -1; },
                [](bool diary, bool log) { detail::flushRecords(diary, log); });
        return result;
    }

  private:
    // Hands the operation to the active sink's buffer (`none` when the sink
    // has no buffer of this kind), or to the console while no sink is
    // active; then, while a diary or log is installed, `toRecords` with
    // which of them the destination takes part in (the console in both).
    // The sink is asked about the records only then: a line of output would
    // otherwise pay for two questions that change nothing. The operations
    // are taken by reference: a copy of them on every line costs more than
    // the rest of the hand-over. Inline, as is `hand`: a write is then one
    // call from the stream to the destination's buffer.
    template <class ToBuffer, class ToNone, class ToConsole, class ToRecords>
    [[gnu::always_inline]] void deliver(ToBuffer&& toBuffer, ToNone&& none, ToConsole&& toConsole,
                 ToRecords&& toRecords) {
        HeldSink<Char>& held = HeldSink<Char>::of(fKind);
        if (held.inUse) {
            // An operation from within one of this thread's (a sink that
            // writes here again, or ends while the shares change): the outer
            // one's shares stay as they are.
            const boost::shared_ptr<OVSink> sink = activeSink(fKind);
            boost::shared_ptr<Base> buffer;
            if (sink) {
                buffer = bufferOf(*sink);
            }
            hand(sink.get(), buffer.get(), toBuffer, none, toConsole, toRecords);
            return;
        }
        held.inUse = true;
        struct Done {
            HeldSink<Char>& held;
            ~Done() { held.inUse = false; }
        } done{held};
        refresh(held);
        hand(held.sink.get(), held.buffer.get(), toBuffer, none, toConsole, toRecords);
    }

    // Brings the thread's shares up to date: the slot is read again only
    // after the thread's machine or the epoch changed; the sink's buffer,
    // which the sink may swap at any time, is compared on every call.
    void refresh(HeldSink<Char>& held) const {
        usm::VmContext* const context = usm::currentContextPtr();
        const std::uint64_t epoch = gSlotsEpoch.load(std::memory_order_acquire);
        if (!held.found || held.context != context || held.epoch != epoch) {
            held.found = false;  // until the slot has been read
            held.sink = activeSink(fKind);
            held.context = context;
            held.epoch = epoch;
            held.found = true;
        }
        if (!held.sink) {
            held.buffer.reset();
            return;
        }
        const boost::shared_ptr<Base>& current = bufferOf(*held.sink);
        if (current.get() != held.buffer.get()) {
            held.buffer = current;
        }
    }

    template <class ToBuffer, class ToNone, class ToConsole, class ToRecords>
    [[gnu::always_inline]] static void hand(const OVSink* sink, Base* buffer, ToBuffer& toBuffer, ToNone& none,
                     ToConsole& toConsole, ToRecords& toRecords) {
        const bool records = detail::anyRecords();
        if (sink) {
            if (buffer) {
                toBuffer(*buffer);
            } else {
                none();
            }
            if (records) {
                toRecords(sink->useDiary(), sink->useLogging());
            }
        } else {
            toConsole();
            if (records) {
                toRecords(true, true);
            }
        }
    }

    static const boost::shared_ptr<Base>& bufferOf(const OVSink& sink) {
        if constexpr (std::is_same_v<Char, char>) {
            return sink.getOutStreamBuffer();
        } else {
            return sink.getUnicodeOutStreamBuffer();
        }
    }

    StreamTypeEnum fKind;
    Console<Char> fConsole;
};

using ProxyNarrowBuffer = ProxyBuffer<char>;
using ProxyUnicodeBuffer = ProxyBuffer<char16_t>;

}  // namespace

ActiveCmdWinSinkProxy::ActiveCmdWinSinkProxy(StreamTypeEnum kind)
    : ForwardingSink(boost::make_shared<ProxyUnicodeBuffer>(kind)),
      fKind(kind),
      fForwardNarrow(boost::make_shared<ProxyNarrowBuffer>(kind)),
      fForwardUnicode(OVSink::getUnicodeOutStreamBuffer()) {}

ActiveCmdWinSinkProxy::~ActiveCmdWinSinkProxy() = default;

boost::shared_ptr<ActiveCmdWinSinkProxy> ActiveCmdWinSinkProxy::getInstance(
    StreamTypeEnum kind, const boost::shared_ptr<CmdWinSinkHolder>& /*holder*/) {
    if (kind != OUTPUT_STREAM && kind != ERROR_STREAM) {
        throw std::invalid_argument("the stream kind of a command-window sink proxy is 0 or 1");
    }
    // Never destroyed: streams that outlive other statics still hold them.
    static auto* proxies = new boost::shared_ptr<ActiveCmdWinSinkProxy>[2] {
        boost::make_shared<ActiveCmdWinSinkProxy>(OUTPUT_STREAM),
            boost::make_shared<ActiveCmdWinSinkProxy>(ERROR_STREAM)
    };
    return proxies[kind];
}

void ActiveCmdWinSinkProxy::setCmdWinSink(StreamTypeEnum kind,
                                          const boost::shared_ptr<OVSink>& sink) {
    if (kind != OUTPUT_STREAM && kind != ERROR_STREAM) {
        throw std::invalid_argument("the stream kind of a command-window sink is 0 or 1");
    }
    if (dynamic_cast<const ActiveCmdWinSinkProxy*>(sink.get())) {
        // A proxy forwarding to a proxy would never reach a destination.
        throw std::invalid_argument("a command-window sink proxy cannot be an active sink");
    }
    boost::shared_ptr<OVSink> replaced;
    ActiveSinks& slots = activeSinks();
    {
        std::lock_guard lock(slots.mutex);
        replaced = slots.sinks[kind];  // released after the lock
        slots.sinks[kind] = sink;
        gSlotsEpoch.fetch_add(1, std::memory_order_release);
    }
    releaseHeldSinks(kind);
}

boost::shared_ptr<OVSink> ActiveCmdWinSinkProxy::getCmdWinSink(StreamTypeEnum kind) {
    if (kind != OUTPUT_STREAM && kind != ERROR_STREAM) {
        return {};
    }
    return activeSink(kind);
}

void ActiveCmdWinSinkProxy::activate() {
    if (auto sink = activeSink(fKind)) {
        sink->activate();
    }
}

void ActiveCmdWinSinkProxy::deactivate() {
    if (auto sink = activeSink(fKind)) {
        sink->deactivate();
    }
}

bool ActiveCmdWinSinkProxy::isDirty() const {
    auto sink = activeSink(fKind);
    return sink ? sink->isDirty() : OVSink::isDirty();
}

void ActiveCmdWinSinkProxy::setDirty(bool dirty) {
    if (auto sink = activeSink(fKind)) {
        sink->setDirty(dirty);
    } else {
        OVSink::setDirty(dirty);
    }
}

bool ActiveCmdWinSinkProxy::answer(SinkQuestion question) const {
    // While none is active: a plain console's answers.
    static const SinkTraits console(false, false, true, true, false, true);
    const boost::shared_ptr<OVSink> sink = activeSink(fKind);
    return sink ? ask(*sink, question) : console.answer(question);
}

const OVSink::NarrowBufferPtr& ActiveCmdWinSinkProxy::getOutStreamBuffer() const {
    return fForwardNarrow;
}

const OVSink::UnicodeBufferPtr& ActiveCmdWinSinkProxy::getUnicodeOutStreamBuffer() const {
    return fForwardUnicode;
}

}  // namespace ovutil::io
