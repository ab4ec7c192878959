#pragma once

// Conversion between the bytes a console terminal exchanges with the
// environment and the command window's UTF-16 text, for the host's console
// front end. The narrow encoding is the locale's character set (normally
// UTF-8), the terminal's encoding the one the locale names for terminals.

#include <cstddef>
#include <memory>
#include <string>

#include <fl/i18n/charset.hpp>
#include <fl/i18n/stream_codecvt.hpp>
#include <ox/matrix_fwd.hpp>
#include <services/export.hpp>
#include <services/io/streams/uout.hpp>

namespace services::io::terminal {

// Narrow text the engine writes for the command window, converted to UTF-16
// and written through the command window's output stream. Unless the narrow
// encoding is UTF-8, a piece that detection calls UTF-8 is shown as UTF-8.
// A character split over two writes comes out whole; the destructor writes
// what is still held back. One owner, one thread.
class SERVICES_API CmdWinOut {
  public:
    // While `enabled` is false every write is dropped.
    explicit CmdWinOut(bool enabled);
    ~CmdWinOut();
    CmdWinOut(const CmdWinOut&) = delete;
    CmdWinOut& operator=(const CmdWinOut&) = delete;

    void write(const char* text);

  private:
    void convert_and_write(const char* text, bool flush);

    bool enabled;
    fl::i18n::stream_codecvt_string_to_ustring converter;
    std::u16string buffer;
    services::io::uout out;
};

// Bytes typed on the terminal, converted on demand from the terminal's
// encoding into the narrow encoding; a character split over two conversions
// comes out whole in the second. One owner, one thread.
class SERVICES_API TerminalInp {
  public:
    TerminalInp();
    TerminalInp(const TerminalInp&) = delete;
    TerminalInp& operator=(const TerminalInp&) = delete;

    // After a conversion, the next write first forgets the converted bytes.
    void write(char c);
    void write(const char* text);
    void write(const char* bytes, std::size_t count);
    // The bytes written since the last conversion, converted (NUL-terminated;
    // valid until the next write); the empty text when nothing new was
    // converted. With `flush`, bytes held back as the start of a character
    // are given up as well.
    const char* cvtbuff(bool flush);

  private:
    void reset_state();
    bool convert_and_write(bool flush);

    fl::i18n::stream_codecvt_string_to_ustring converter;
    std::string input;
    std::u16string wide;
    std::string output;
    bool converted = false;
};

// Bytes to UTF-16: as UTF-8 when detection calls them UTF-8, otherwise from
// the narrow encoding. The result holds exactly the converted units.
SERVICES_API std::u16string buffer_to_ustring(const char* bytes, std::size_t length);
// A NUL-terminated text to a character row array, converted as above.
SERVICES_API std::unique_ptr<oxArray, matrix::detail::oxDestroy_deleter> buffer_to_string_matrix(
    const char* text);
// UTF-16 to the narrow encoding; characters it cannot hold become its
// substitute; the empty text for empty input.
SERVICES_API std::string ustring_to_string(const std::u16string& text);

// The shared converters between UTF-16 and the narrow encoding.
SERVICES_API const fl::i18n::codecvt_ustring_to_string& get_input_converter();
SERVICES_API const fl::i18n::codecvt_string_to_ustring& get_output_converter();

}  // namespace services::io::terminal

// ASCII character classes, whatever the locale: 1 or 0. Every value above
// 127 and every negative value gives 0.
SERVICES_API int iskqalnum(int c);
SERVICES_API int iskqdigit(int c);
SERVICES_API int iskqspace(int c);
