#pragma once

#include <streambuf>

#include <boost/function.hpp>
#include <boost/noncopyable.hpp>

#include <services/export.hpp>

namespace services::io {

// A narrow output buffer that collects text in a fixed array and hands it, as
// one NUL-terminated string, to a puts-style function: on every sync with text
// pending, and when a character arrives while the put area is full (then with
// the whole area plus that character).
class SERVICES_API PutsFnStreamBuffer : public std::basic_streambuf<char>,
                                        private boost::noncopyable {
  public:
    using PutsFunction = boost::function<int(const char*)>;

    // Size of the fixed array: the put area and the two places behind it.
    static const int TARNSSIZE = 8092;

    explicit PutsFnStreamBuffer(const PutsFunction& fn);
    // Hands pending text to the function; errors cannot leave a destructor
    // and are dropped.
    ~PutsFnStreamBuffer() override;

    // Replaces the function; text already pending goes to the new one at the
    // next sync.
    void set_function(const PutsFunction& fn);

  protected:
    // A character: stored behind the full put area, then everything is synced;
    // the character is returned whatever the function answered. End-of-file
    // itself only syncs.
    int_type overflow(int_type c) override;
    // Nothing pending: 0, no call. No function: throws boost::bad_function_call
    // and keeps the text pending. Otherwise one call with all pending text;
    // 0 when the function reported failure (-1), else the length handed over.
    // A failure never reaches the stream, so later text still goes out.
    int sync() override;

  private:
    // The put area; the two places behind it take the overflowing character
    // and the terminating NUL.
    static constexpr int kPutAreaSize = TARNSSIZE - 2;

    PutsFunction fPuts;
    char fBuffer[TARNSSIZE];
};

}  // namespace services::io
