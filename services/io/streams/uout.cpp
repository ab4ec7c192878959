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
        UnicodeBufferPtr buffer = target();
        return buffer ? buffer->sputc(traits_type::to_char_type(c)) : traits_type::eof();
    }

    std::streamsize xsputn(const char16_t* s, std::streamsize n) override {
        UnicodeBufferPtr buffer = target();
        return buffer ? buffer->sputn(s, n) : 0;
    }

    int sync() override {
        UnicodeBufferPtr buffer = target();
        return buffer ? buffer->pubsync() : -1;
    }

  private:
    UnicodeBufferPtr target() {
        if (fToSinks) {
            const unicode_stream_manager& manager = unicode_stream_manager::get_instance();
            return N == 0 ? manager.get_current_output_streambuf()
                          : manager.get_current_error_streambuf();
        }
        return fStdBuf();
    }

    bool fToSinks;
    StdBufGetter<N> fStdBuf;
};

// The forwarding buffer of kind N built in the storage a stream carries.
template <int N>
forwarding_ustreambuf<N>* bufferAt(unsigned char* storage) {
    return std::launder(reinterpret_cast<forwarding_ustreambuf<N>*>(storage));
}

UnicodeBufferPtr topUnicodeBufferOf(const OVStream& stream) {
    boost::shared_ptr<OVStream::SinkStack> stack = stream.getStack();
    // The stack always keeps its bottom proxy; an empty one gives no target,
    // which the stream reports as a failed write.
    if (stack->empty() || !stack->top()) {
        return {};
    }
    return stack->top()->getUnicodeOutStreamBuffer();
}

}  // namespace

// The stream's buffer is built in its own storage; moves build or assign the
// target's buffer from the source's and point the stream at its own (unless
// the stream had been given another buffer through rdbuf).

uout::uout() {
    static_assert(sizeof(forwarding_ustreambuf<0>) <= kBufferSize &&
                  alignof(forwarding_ustreambuf<0>) <= alignof(std::max_align_t));
    rdbuf(new (fBuffer) forwarding_ustreambuf<0>());
}

uout::~uout() {
    set_rdbuf(nullptr);
    bufferAt<0>(fBuffer)->~forwarding_ustreambuf();
}

uout::uout(uout&& other) : foundation::core::io::uostream(std::move(other)) {
    forwarding_ustreambuf<0>* theirs = bufferAt<0>(other.fBuffer);
    auto* mine = new (fBuffer) forwarding_ustreambuf<0>(std::move(*theirs));
    if (rdbuf() == theirs) {
        set_rdbuf(mine);
    }
}

uout& uout::operator=(uout&& other) {
    if (this != &other) {
        foundation::core::io::uostream::operator=(std::move(other));
        forwarding_ustreambuf<0>* theirs = bufferAt<0>(other.fBuffer);
        forwarding_ustreambuf<0>* mine = bufferAt<0>(fBuffer);
        *mine = std::move(*theirs);
        if (rdbuf() == theirs) {
            set_rdbuf(mine);
        }
    }
    return *this;
}

uerr::uerr() {
    static_assert(sizeof(forwarding_ustreambuf<1>) <= kBufferSize &&
                  alignof(forwarding_ustreambuf<1>) <= alignof(std::max_align_t));
    rdbuf(new (fBuffer) forwarding_ustreambuf<1>());
}

uerr::~uerr() {
    set_rdbuf(nullptr);
    bufferAt<1>(fBuffer)->~forwarding_ustreambuf();
}

uerr::uerr(uerr&& other) : foundation::core::io::uostream(std::move(other)) {
    forwarding_ustreambuf<1>* theirs = bufferAt<1>(other.fBuffer);
    auto* mine = new (fBuffer) forwarding_ustreambuf<1>(std::move(*theirs));
    if (rdbuf() == theirs) {
        set_rdbuf(mine);
    }
}

uerr& uerr::operator=(uerr&& other) {
    if (this != &other) {
        foundation::core::io::uostream::operator=(std::move(other));
        forwarding_ustreambuf<1>* theirs = bufferAt<1>(other.fBuffer);
        forwarding_ustreambuf<1>* mine = bufferAt<1>(fBuffer);
        *mine = std::move(*theirs);
        if (rdbuf() == theirs) {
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
