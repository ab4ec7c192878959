#pragma once

#include <exception>
#include <locale>
#include <ostream>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include <fl/i18n/convert.hpp>
#include <foundation/log/diagnostic_logger.hpp>
#include <platform/api.hpp>

namespace foundation::log {

// Function trace: made at the start of a traced function. When its logger has
// trace entries (32) enabled at that moment, the trace is active: it writes an
// entry record (the signature, or the function name) and raises the
// channel's indentation by one step. At the end of an active trace, while
// logging is still on, the indentation is lowered again and an exit record
// (64) is written: the same text, followed by " [throw]" when the scope is left
// by an exception. An inactive trace does nothing at its end. Neither the
// construction nor the destruction lets an exception out.
class KQ_PLATFORM_API ScopedFunctionTrace {
  public:
    ScopedFunctionTrace(const basic_diagnostic_logger& logger, std::string_view signature) noexcept
        : logger_(logger) {
        if (logger.is_enabled(event_trace_entry)) {
            begin(signature, {}, 0, false);
        }
    }

    // The records carry the source file and line; their text is the name.
    ScopedFunctionTrace(const basic_diagnostic_logger& logger, std::string_view function,
                        std::string_view file, int line) noexcept
        : logger_(logger) {
        if (logger.is_enabled(event_trace_entry)) {
            begin(function, file, line, true);
        }
    }

    ~ScopedFunctionTrace() {
        if (active_) {
            end();
        }
    }

    ScopedFunctionTrace(const ScopedFunctionTrace&) = delete;
    ScopedFunctionTrace& operator=(const ScopedFunctionTrace&) = delete;

    bool is_active() const noexcept { return active_; }

  protected:
    const basic_diagnostic_logger& logger() const noexcept { return logger_; }
    // Writes a record with the trace's source location, if it has one.
    void write(int type, std::string_view text) const;

  private:
    void begin(std::string_view text, std::string_view file, int line, bool located) noexcept;
    void end() noexcept;

    basic_diagnostic_logger logger_;  // a copy: it only names the channel
    bool active_ = false;
    bool located_ = false;
    int line_ = 0;
    int uncaught_ = 0;
    std::string text_;
    std::string file_;
};

namespace trace_format {

// How a traced value reads in its record. A bool reads 1 or 0, UTF-16 text
// reads as narrow text, a vector as "[" its elements separated by "," "]";
// anything else through its operator<<.
template <class T>
void write_value(std::ostream& os, const T& value) {
    os << value;
}
inline void write_value(std::ostream& os, bool value) {
    os << (value ? '1' : '0');
}
inline void write_value(std::ostream& os, std::u16string_view value) {
    os << fl::i18n::to_string(value);
}
inline void write_value(std::ostream& os, const std::u16string& value) {
    write_value(os, std::u16string_view(value));
}
inline void write_value(std::ostream& os, const char16_t* value) {
    os << fl::i18n::to_string(value);
}
template <class T, class A>
void write_value(std::ostream& os, const std::vector<T, A>& values) {
    os << '[';
    bool first = true;
    for (const auto& v : values) {
        if (!first) {
            os << ',';
        }
        first = false;
        write_value(os, static_cast<const T&>(v));
    }
    os << ']';
}

}  // namespace trace_format

// Traced result: a function trace that also traces one value, held by
// reference. When the trace is active and the logger has traced values (128)
// enabled at the end, the record label "=" value is written just before the
// exit record. Any exception while forming it is swallowed.
template <class T>
class ScopedReturnValueTrace : public ScopedFunctionTrace {
  public:
    ScopedReturnValueTrace(const basic_diagnostic_logger& logger, std::string_view signature,
                           std::string_view label, const T& value) noexcept
        : ScopedFunctionTrace(logger, signature), value_(value) {
        keep_label(label);
    }

    ScopedReturnValueTrace(const basic_diagnostic_logger& logger, std::string_view function,
                           std::string_view file, int line, std::string_view label,
                           const T& value) noexcept
        : ScopedFunctionTrace(logger, function, file, line), value_(value) {
        keep_label(label);
    }

    // The value is held by reference: a temporary would be gone by the end.
    ScopedReturnValueTrace(const basic_diagnostic_logger&, std::string_view, std::string_view,
                           const T&&) = delete;
    ScopedReturnValueTrace(const basic_diagnostic_logger&, std::string_view, std::string_view, int,
                           std::string_view, const T&&) = delete;

    ~ScopedReturnValueTrace() {
        if (!is_active() || !logger().is_enabled(event_trace_value)) {
            return;
        }
        try {
            std::ostringstream text;
            text.imbue(std::locale::classic());
            text << label_ << '=';
            trace_format::write_value(text, value_);
            write(event_trace_value, text.view());
        } catch (...) {
            // The value record is lost; the trace ends as usual.
        }
    }

  private:
    void keep_label(std::string_view label) noexcept {
        if (is_active()) {
            try {
                label_ = label;
            } catch (...) {
            }
        }
    }

    const T& value_;
    std::string label_;
};

}  // namespace foundation::log

#define KQ_LOG_TRACE_CAT2_(a, b) a##b
#define KQ_LOG_TRACE_CAT_(a, b) KQ_LOG_TRACE_CAT2_(a, b)

// Traces the enclosing function on logger, under its full signature, with
// the source file and line.
#define KQ_FUNCTION_TRACE(logger)                                                           \
    ::foundation::log::ScopedFunctionTrace KQ_LOG_TRACE_CAT_(kq_function_trace_, __LINE__)( \
        (logger), __PRETTY_FUNCTION__, __FILE__, __LINE__)

// The same, also tracing value (an lvalue that outlives the trace) under label.
#define KQ_RETURN_VALUE_TRACE(logger, label, value)                                            \
    ::foundation::log::ScopedReturnValueTrace KQ_LOG_TRACE_CAT_(kq_function_trace_, __LINE__)( \
        (logger), __PRETTY_FUNCTION__, __FILE__, __LINE__, (label), (value))
