#include <services/io/console/terminal.hpp>

#include <cstring>
#include <ostream>
#include <streambuf>

#include <boost/variant/get.hpp>

#include <fl/i18n/convert.hpp>
#include <fl/i18n/locale.hpp>
#include <ox/matrix.hpp>
#include <services/io/streams/OVStream.hpp>

#include "services/common/per_machine.hpp"

namespace services::io::terminal {

namespace {

// Read once per process from the global locale; a locale that names no text
// leaves them unset (boost::bad_get), so the next use asks again.
const std::string& terminalEncoding() {
    static const std::string name =
        boost::get<std::string>(fl::i18n::KqLocale::global()->get_encoding(true));
    return name;
}

const std::string& narrowEncoding() {
    static const std::string name = fl::i18n::KqLocale::global()->get_encoding_name();
    return name;
}

// Where detection's remarks go: the machine's output stream, or nowhere
// without a machine.
std::ostream& remarksStream() {
    if (services::common::hasMachine()) {
        return services::io::OVStream::OVOut();
    }
    static std::ostream* discard = new std::ostream(nullptr);
    return *discard;
}

bool detectedUtf8(const char* bytes, std::size_t length) {
    return fl::i18n::detect_charset(bytes, length, remarksStream(), u"<unknown>") == "UTF-8";
}

// Converts all of [bytes, bytes + n) into `area` from its start (and, with
// `flush`, what the converter held back), growing the area as needed: the
// room is sized for the input and the pending bytes together, and a pass
// that did not take everything goes on with more room. Returns the units
// written.
std::size_t convertAll(fl::i18n::stream_codecvt_string_to_ustring& converter, std::u16string& area,
                       const char* bytes, std::size_t n, bool flush) {
    const char* in = bytes;
    const char* const end = bytes + n;
    std::size_t produced = 0;
    for (;;) {
        const std::size_t need =
            produced + converter.max_char_size() *
                           (static_cast<std::size_t>(end - in) + converter.pending() + 1);
        if (need > area.size()) {
            area.resize(need, u'\0');
        }
        char16_t* out = area.data() + produced;
        const char* const from = in;
        converter.convert(&out, area.data() + area.size(), &in, end, flush);
        const bool moved = in != from || out != area.data() + produced;
        produced = static_cast<std::size_t>(out - area.data());
        // The room asked for always fits what is left, so a pass that moved
        // nothing has nothing more to give.
        if ((in == end && (!flush || converter.pending() == 0)) || !moved) {
            return produced;
        }
    }
}

}  // namespace

// ---- CmdWinOut ---------------------------------------------------------------

CmdWinOut::CmdWinOut(bool enabled_) : enabled(enabled_), converter(narrowEncoding(), true) {}

CmdWinOut::~CmdWinOut() {
    try {
        convert_and_write("", true);
    } catch (...) {
    }
}

void CmdWinOut::write(const char* text) {
    convert_and_write(text, false);
}

void CmdWinOut::convert_and_write(const char* text, bool flush) {
    if (!enabled) {
        return;
    }
    const std::size_t n = text ? std::strlen(text) : 0;
    if (n == 0 && !flush) {
        return;
    }
    if (narrowEncoding() != "UTF-8" && n != 0 && detectedUtf8(text, n)) {
        // Text that is really UTF-8 bypasses the converter, which keeps what
        // it held.
        out << fl::i18n::utf8_to_ustring(text, n);
        return;
    }
    const std::size_t produced = convertAll(converter, buffer, text ? text : "", n, flush);
    out.write(buffer.data(), static_cast<std::streamsize>(produced));
}

// ---- TerminalInp -------------------------------------------------------------

TerminalInp::TerminalInp() : converter(terminalEncoding(), true) {}

void TerminalInp::write(char c) {
    if (converted) {
        reset_state();
    }
    input.push_back(c);
}

void TerminalInp::write(const char* text) {
    write(text, text ? std::strlen(text) : 0);
}

void TerminalInp::write(const char* bytes, std::size_t count) {
    if (converted) {
        reset_state();
    }
    if (bytes) {
        input.append(bytes, count);
    }
}

void TerminalInp::reset_state() {
    input.clear();
    output.clear();
    converted = false;
}

bool TerminalInp::convert_and_write(bool flush) {
    if (converted) {
        return false;
    }
    const std::size_t n = input.size();
    if (n == 0 && !flush) {
        return false;
    }
    const std::size_t produced = convertAll(converter, wide, input.data(), n, flush);
    if (produced == 0) {
        return false;
    }
    const fl::i18n::codecvt_ustring_to_string& narrow = get_input_converter();
    const std::size_t d = narrow.get_destination_size(wide.data(), produced);
    if (d + 1 > output.size()) {
        output.resize(d + 1, '\0');
    }
    const std::size_t w = narrow.convert(output.data(), d, wide.data(), produced);
    output[w] = '\0';
    return true;
}

const char* TerminalInp::cvtbuff(bool flush) {
    const bool ok = convert_and_write(flush);
    converted = true;
    return ok ? output.c_str() : "";
}

// ---- one-shot conversions ----------------------------------------------------

std::u16string buffer_to_ustring(const char* bytes, std::size_t length) {
    if (length == 0) {
        return {};
    }
    if (detectedUtf8(bytes, length)) {
        return fl::i18n::utf8_to_ustring(bytes, length);
    }
    const fl::i18n::codecvt_string_to_ustring& cvt = get_output_converter();
    std::u16string text(cvt.get_destination_size(bytes, length), u'\0');
    text.resize(cvt.convert(text.data(), text.size(), bytes, length));
    return text;
}

std::unique_ptr<oxArray, matrix::detail::oxDestroy_deleter> buffer_to_string_matrix(
    const char* text) {
    const std::size_t n = text ? std::strlen(text) : 0;
    if (n != 0 && detectedUtf8(text, n)) {
        return matrix::create(text, n);
    }
    // The array library makes character rows from UTF-16 text directly.
    return matrix::create(std::u16string_view(buffer_to_ustring(text ? text : "", n)));
}

std::string ustring_to_string(const std::u16string& text) {
    if (text.empty()) {
        return {};
    }
    try {
        return get_input_converter().convert(text);
    } catch (...) {
        return {};
    }
}

const fl::i18n::codecvt_ustring_to_string& get_input_converter() {
    static const fl::i18n::codecvt_ustring_to_string converter(narrowEncoding(), true);
    return converter;
}

const fl::i18n::codecvt_string_to_ustring& get_output_converter() {
    static const fl::i18n::codecvt_string_to_ustring converter(narrowEncoding(), true);
    return converter;
}

}  // namespace services::io::terminal

int iskqalnum(int c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ? 1 : 0;
}

int iskqdigit(int c) {
    return c >= '0' && c <= '9' ? 1 : 0;
}

int iskqspace(int c) {
    return (c >= 9 && c <= 13) || c == 32 ? 1 : 0;
}
