#pragma once

#include <cstddef>
#include <streambuf>

#include <boost/shared_ptr.hpp>

#include <foundation/core/io/uostream.hpp>
#include <services/export.hpp>

namespace services::io {

// The command window's UTF-16 output stream. Make one where you write and drop
// it afterwards; nothing is added to the text. Made while a virtual machine
// context is active on the thread (or a process session exists), every write
// goes, at that moment, to the UTF-16 buffer of the sink on top of the calling
// machine's OVOut stack; otherwise to the current buffer of std::cout, as
// UTF-8.
class SERVICES_API uout : public foundation::core::io::uostream {
  public:
    uout();
    ~uout() override;
    uout(uout&& other);
    uout& operator=(uout&& other);

  private:
    // The stream's forwarding buffer lives inside the stream, so that making
    // one allocates nothing (built in place by the library).
    static constexpr std::size_t kBufferSize = 128;
    alignas(std::max_align_t) unsigned char fBuffer[kBufferSize];
};

// The same for the error stream (OVErr, std::cerr).
class SERVICES_API uerr : public foundation::core::io::uostream {
  public:
    uerr();
    ~uerr() override;
    uerr(uerr&& other);
    uerr& operator=(uerr&& other);

  private:
    static constexpr std::size_t kBufferSize = 128;
    alignas(std::max_align_t) unsigned char fBuffer[kBufferSize];
};

// Finds the UTF-16 buffers of the top sinks of the calling machine's streams.
class SERVICES_API unicode_stream_manager {
  public:
    static unicode_stream_manager& get_instance();
    unicode_stream_manager(const unicode_stream_manager&) = delete;
    unicode_stream_manager& operator=(const unicode_stream_manager&) = delete;

    // A shared reference to the UTF-16 buffer of OVOut's (OVErr's) top sink.
    boost::shared_ptr<std::basic_streambuf<char16_t>> get_current_output_streambuf() const;
    boost::shared_ptr<std::basic_streambuf<char16_t>> get_current_error_streambuf() const;

  private:
    unicode_stream_manager();
};

}  // namespace services::io
