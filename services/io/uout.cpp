#include <services/io/uout.hpp>

#include <functional>
#include <iostream>

#include <boost/make_shared.hpp>

#include <foundation/core/io/ustreambuf_adaptor.hpp>
#include <foundation/usm/Detail.hpp>
#include <ovm/ProcessSession.hpp>
#include <services/io/OVStream.hpp>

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

// Hands every operation, at the moment it happens, to the buffer the getter
// yields. No put area and no get area.
template <int N>
class forwarding_ustreambuf final : public std::basic_streambuf<char16_t> {
  public:
    forwarding_ustreambuf() {
        if (foundation::usm::Detail<foundation::usm::scope::Ovm>::isRequiredContextActive() ||
            ovm::ProcessSession::session() != nullptr) {
            getter = [] {
                const unicode_stream_manager& manager = unicode_stream_manager::get_instance();
                return N == 0 ? manager.get_current_output_streambuf()
                              : manager.get_current_error_streambuf();
            };
        } else {
            getter = StdBufGetter<N>();
        }
    }

  protected:
    int_type overflow(int_type c) override {
        if (traits_type::eq_int_type(c, traits_type::eof())) {
            return 0;
        }
        UnicodeBufferPtr target = getter();
        return target ? target->sputc(traits_type::to_char_type(c)) : traits_type::eof();
    }

    std::streamsize xsputn(const char16_t* s, std::streamsize n) override {
        UnicodeBufferPtr target = getter();
        return target ? target->sputn(s, n) : 0;
    }

    int sync() override {
        UnicodeBufferPtr target = getter();
        return target ? target->pubsync() : -1;
    }

  private:
    std::function<UnicodeBufferPtr()> getter;
};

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

uout::uout()
    : foundation::core::io::uostream(
          UnicodeBufferPtr(boost::make_shared<forwarding_ustreambuf<0>>())) {}
uout::~uout() = default;
uout::uout(uout&& other) : foundation::core::io::uostream(std::move(other)) {}
uout& uout::operator=(uout&& other) {
    foundation::core::io::uostream::operator=(std::move(other));
    return *this;
}

uerr::uerr()
    : foundation::core::io::uostream(
          UnicodeBufferPtr(boost::make_shared<forwarding_ustreambuf<1>>())) {}
uerr::~uerr() = default;
uerr::uerr(uerr&& other) : foundation::core::io::uostream(std::move(other)) {}
uerr& uerr::operator=(uerr&& other) {
    foundation::core::io::uostream::operator=(std::move(other));
    return *this;
}

boost::once_flag unicode_stream_manager::flag = BOOST_ONCE_INIT;
boost::scoped_ptr<unicode_stream_manager> unicode_stream_manager::the_instance_ptr;

unicode_stream_manager::unicode_stream_manager() = default;

void unicode_stream_manager::init_instance() {
    the_instance_ptr.reset(new unicode_stream_manager);
}

unicode_stream_manager& unicode_stream_manager::get_instance() {
    boost::call_once(flag, &unicode_stream_manager::init_instance);
    return *the_instance_ptr;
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
