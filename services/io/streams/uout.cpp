#include <services/io/streams/uout.hpp>

#include <iostream>
#include <new>
#include <utility>

#include <foundation/core/io/ustreambuf_adaptor.hpp>
#include <ovm/ProcessSession.hpp>
#include <services/io/streams/OVStream.hpp>

#include "services/common/per_machine.hpp"

namespace services::io {

namespace {

using UnicodeBufferPtr = boost::shared_ptr<std::basic_streambuf<char16_t>>;

// The standard-stream target of kind N: the current buffer of std::cout
// (std::cerr), read on every operation, behind one UTF-16 adaptor that is
// made again only when that buffer changes, so a surrogate pair written in two
// halves still arrives whole.
template <int N>
class StdBufGetter {
  public:
    UnicodeBufferPtr operator()() {
        std::streambuf* current = (N == 0 ? std::cout : std::cerr).rdbuf();
        if (!current) {
            return {};
        }
        if (current != fNarrow || !fAdaptor) {
            // The standard stream keeps ownership of its buffer.
            boost::shared_ptr<std::basic_streambuf<char>> narrow(current, [](auto*) {});
            fAdaptor = foundation::core::io::make_ustreambuf_adaptor(narrow, "");
            fNarrow = current;
        }
        return fAdaptor;
    }

  private:
    std::streambuf* fNarrow = nullptr;
    UnicodeBufferPtr fAdaptor;
};

// Hands every operation, at the moment it happens, to the buffer its target
// yields. No put area and no get area. Whether the target is the sinks of the
// calling machine or the standard stream is chosen once, at construction.
template <int N>
class forwarding_ustreambuf final : public std::basic_streambuf<char16_t> {
  public:
    forwarding_ustreambuf()
        : fToSinks(services::common::hasMachine() || ovm::ProcessSession::session() != nullptr) {}

    // A moved stream takes its buffer's choice along, and the standard-stream
    // adaptor with it (a pending half of a surrogate pair stays pending).
    forwarding_ustreambuf(forwarding_ustreambuf&& other) noexcept
        : std::basic_streambuf<char16_t>(other),
          fToSinks(other.fToSinks),
          fStdBuf(std::move(other.fStdBuf)) {}
    forwarding_ustreambuf& operator=(forwarding_ustreambuf&& other) noexcept {
        std::basic_streambuf<char16_t>::operator=(other);
        fToSinks = other.fToSinks;
        fStdBuf = std::move(other.fStdBuf);
        return *this;
    }

  protected:
    int_type overflow(int_type c) override {
        if (traits_type::eq_int_type(c, traits_type::eof())) {
            return 0;
        }
        std::basic_streambuf<char16_t>* buffer = target();
        return buffer ? buffer->sputc(traits_type::to_char_type(c)) : traits_type::eof();
    }

    std::streamsize xsputn(const char16_t* s, std::streamsize n) override {
        std::basic_streambuf<char16_t>* buffer = target();
        return buffer ? buffer->sputn(s, n) : 0;
    }

    int sync() override {
        std::basic_streambuf<char16_t>* buffer = target();
        return buffer ? buffer->pubsync() : -1;
    }

  private:
    // The buffer the current top sink holds. This stream keeps its own share
    // of it, taken again only when the top sink's buffer changes, so that a
    // write copies no shared pointer and the buffer outlives the write even
    // if the sink goes meanwhile.
    std::basic_streambuf<char16_t>* target() {
        if (fToSinks) {
            const OVStream& stream = N == 0 ? OVStream::OVOut() : OVStream::OVErr();
            const UnicodeBufferPtr* top = stream.topUnicodeBuffer();
            if (!top || !*top) {
                return nullptr;
            }
            if (top->get() != fHeld.get()) {
                fHeld = *top;
            }
            return fHeld.get();
        }
        fHeld = fStdBuf();
        return fHeld.get();
    }

    bool fToSinks;
    StdBufGetter<N> fStdBuf;
    UnicodeBufferPtr fHeld;
};

// The forwarding buffer of kind N in the storage that a uout (N 0) or uerr
// (N 1) carries: built with the stream, destroyed with it, moved along with
// it. A move returns the buffer the stream is to point at (through its
// set_rdbuf, which keeps its state), or null when the stream moved from had
// been given another buffer.
template <int N>
struct InPlaceBuffer {
    using Buffer = forwarding_ustreambuf<N>;

    template <std::size_t Size>
    static Buffer* at(unsigned char (&storage)[Size]) {
        static_assert(sizeof(Buffer) <= Size && alignof(Buffer) <= alignof(std::max_align_t));
        return std::launder(reinterpret_cast<Buffer*>(storage));
    }

    template <std::size_t Size>
    static Buffer* build(unsigned char (&storage)[Size]) {
        at(storage);  // the size check
        return new (storage) Buffer();
    }

    template <std::size_t Size>
    static void destroy(unsigned char (&storage)[Size]) {
        at(storage)->~Buffer();
    }

    template <std::size_t Size>
    static Buffer* moveBuild(unsigned char (&mine)[Size], unsigned char (&theirs)[Size],
                             const std::basic_streambuf<char16_t>* current) {
        Buffer* built = new (mine) Buffer(std::move(*at(theirs)));
        return current == at(theirs) ? built : nullptr;
    }

    template <std::size_t Size>
    static Buffer* moveAssign(unsigned char (&mine)[Size], unsigned char (&theirs)[Size],
                              const std::basic_streambuf<char16_t>* current) {
        *at(mine) = std::move(*at(theirs));
        return current == at(theirs) ? at(mine) : nullptr;
    }
};

UnicodeBufferPtr topUnicodeBufferOf(const OVStream& stream) {
    const UnicodeBufferPtr* top = stream.topUnicodeBuffer();
    // An empty stack gives no target, which the stream reports as a failed
    // write.
    return top ? *top : UnicodeBufferPtr();
}

}  // namespace

// Each stream's members hand their work to InPlaceBuffer of its kind. The
// buffer is built in the stream's storage before the base, which then starts
// over it at once (a byte array has no initialisation to wait for).

uout::uout() : foundation::core::io::uostream(InPlaceBuffer<0>::build(fBuffer)) {}

uout::~uout() {
    set_rdbuf(nullptr);
    InPlaceBuffer<0>::destroy(fBuffer);
}

uout::uout(uout&& other) : foundation::core::io::uostream(std::move(other)) {
    if (auto* mine = InPlaceBuffer<0>::moveBuild(fBuffer, other.fBuffer, rdbuf())) {
        set_rdbuf(mine);
    }
}

uout& uout::operator=(uout&& other) {
    if (this != &other) {
        foundation::core::io::uostream::operator=(std::move(other));
        if (auto* mine = InPlaceBuffer<0>::moveAssign(fBuffer, other.fBuffer, rdbuf())) {
            set_rdbuf(mine);
        }
    }
    return *this;
}

uerr::uerr() : foundation::core::io::uostream(InPlaceBuffer<1>::build(fBuffer)) {}

uerr::~uerr() {
    set_rdbuf(nullptr);
    InPlaceBuffer<1>::destroy(fBuffer);
}

uerr::uerr(uerr&& other) : foundation::core::io::uostream(std::move(other)) {
    if (auto* mine = InPlaceBuffer<1>::moveBuild(fBuffer, other.fBuffer, rdbuf())) {
        set_rdbuf(mine);
    }
}

uerr& uerr::operator=(uerr&& other) {
    if (this != &other) {
        foundation::core::io::uostream::operator=(std::move(other));
        if (auto* mine = InPlaceBuffer<1>::moveAssign(fBuffer, other.fBuffer, rdbuf())) {
            set_rdbuf(mine);
        }
    }
    return *this;
}

unicode_stream_manager::unicode_stream_manager() = default;

unicode_stream_manager& unicode_stream_manager::get_instance() {
    // Never destroyed: streams may be written from other statics while the
    // process winds down.
    static unicode_stream_manager* instance = new unicode_stream_manager;
    return *instance;
}

boost::shared_ptr<std::basic_streambuf<char16_t>>
unicode_stream_manager::get_current_output_streambuf() const {
    return topUnicodeBufferOf(OVStream::OVOut());
}

boost::shared_ptr<std::basic_streambuf<char16_t>>
unicode_stream_manager::get_current_error_streambuf() const {
    return topUnicodeBufferOf(OVStream::OVErr());
}

}  // namespace services::io
