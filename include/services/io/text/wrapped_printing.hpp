#pragma once

// Warnings and errors printed framed for the desktop and wrapped to the
// command window's width.

#include <cstddef>
#include <memory>
#include <string>

#include <services/export.hpp>

namespace foundation::core::io {
class uostream;  // foundation/core/io/uostream.hpp
}  // namespace foundation::core::io

struct InterruptStateData;  // ut/interrupt.hpp

// The kind of message, told by its frame markers: 0 between "{\b" and
// "}\b \n", 1 between "[\b" and "]\b \n" (split into frames of at most 8192
// units); any other value has no markers and ends in a line feed.
enum ioPrintWrappedType : int {
    ioPrintWrappedBraces = 0,
    ioPrintWrappedBrackets = 1,
};

// Prints the text framed and, while "WrapWarningsAndErrors" is on and no
// disablor lives, wrapped to `width` columns (-1: the window's width). A
// sink that needs no display formatting gets the text and a line feed only.
SERVICES_API void ioPrintWrapped(const char16_t* text, std::size_t length, ioPrintWrappedType type,
                                 int width);
SERVICES_API void ioPrintWrapped(const std::u16string& text, ioPrintWrappedType type, int width);

// Writes the text in slices of 8192 units, polling the interrupt state after
// each; an interrupt ends the writing with the interrupt exception.
SERVICES_API void ioWriteTextInChunks(foundation::core::io::uostream& out, const char16_t* text,
                                      std::size_t length,
                                      const std::shared_ptr<InterruptStateData>& interrupt);
SERVICES_API void ioWriteTextInChunks(foundation::core::io::uostream& out,
                                      const std::u16string& text,
                                      const std::shared_ptr<InterruptStateData>& interrupt);

// Turns the process-wide wrapping of warnings and errors off for its life and
// then restores the value it found. Guards on several threads restore in
// whatever order they end.
class SERVICES_API ioWarningWrappingDisablor {
  public:
    ioWarningWrappingDisablor();
    ~ioWarningWrappingDisablor();
    ioWarningWrappingDisablor(const ioWarningWrappingDisablor&) = delete;
    // Copies the saved value.
    ioWarningWrappingDisablor& operator=(const ioWarningWrappingDisablor& other);

  private:
    bool fSaved;
};
