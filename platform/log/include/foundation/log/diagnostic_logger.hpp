#pragma once

#include <atomic>
#include <locale>
#include <optional>
#include <ostream>
#include <sstream>
#include <string>
#include <string_view>

#include <platform/api.hpp>

namespace foundation::log {

// Event types of diagnostic records, one bit each, so that a channel's mask
// selects any combination of them.
enum logging_event_types : int {
    event_debug = 1,
    event_detail = 2,
    event_note = 4,
    event_info = 8,
    event_notice = 16,
    event_trace_entry = 32,
    event_trace_exit = 64,
    event_trace_value = 128,
    event_warning = 256,
    event_error = 512,
    event_critical = 1024,
    event_fatal = 2048,
};

// The event type of a name: "debug", "detail", "note", "info", "notice",
// "trace_entry", "trace_exit", "trace_value", "warning", "error", "critical"
// or "fatal" (exact spelling). Any other name: std::invalid_argument.
KQ_PLATFORM_API int string_to_event_type(const std::string& name);

// Names of the attributes every diagnostic record carries in the Boost.Log
// core ("File" and "Line" only on records that name a source location); the
// text of a record is the core's usual "Message" attribute.
namespace attribute_names {
inline constexpr const char* channel = "Channel";          // std::string
inline constexpr const char* type = "Severity";            // int, an event type
inline constexpr const char* indentation = "Indentation";  // int, steps
inline constexpr const char* file = "File";                // std::string
inline constexpr const char* line = "Line";                // int
}  // namespace attribute_names

// Global switches. Logging is off until it is switched on, and a channel that
// was never given a mask of its own follows the logging specification
// (local::admin::set_spec; none at start) and, where no item of it matches,
// the default mask (0 at start). All of them may be called at any time from
// any thread.
KQ_PLATFORM_API void set_logging_enabled(bool enabled);
KQ_PLATFORM_API bool is_logging_enabled() noexcept;
KQ_PLATFORM_API void set_channel_mask(const std::string& channel, int mask);
KQ_PLATFORM_API void set_default_mask(int mask);
KQ_PLATFORM_API int default_mask();

namespace detail {

// Shared state of one channel. Created once per name and never destroyed, so
// loggers made and dropped at load or unload time can always reach it.
struct channel_state {
    explicit channel_state(std::string n) : name(std::move(n)) {}
    const std::string name;
    std::atomic<int> mask{0};
    std::atomic<int> indentation{0};
    bool has_own_mask = false;  // guarded by the channel registry's lock
};

// The global switch, read inline so that a disabled check is one load.
KQ_PLATFORM_API extern std::atomic<bool> logging_enabled;

}  // namespace detail

// A logger on one diagnostic channel (narrow text). Any number of loggers may
// share a channel: they share its mask and its indentation. Copies are cheap
// and refer to the same channel.
class KQ_PLATFORM_API basic_diagnostic_logger {
  public:
    explicit basic_diagnostic_logger(const std::string& channel);

    const std::string& channel() const noexcept { return state_->name; }

    // True only while logging is on and the channel's mask has a bit of type.
    bool is_enabled(int type) const noexcept {
        return detail::logging_enabled.load(std::memory_order_relaxed) &&
               (state_->mask.load(std::memory_order_relaxed) & type) != 0;
    }
    int mask() const noexcept { return state_->mask.load(std::memory_order_relaxed); }

    // Hands one record to the logging core: the text with the channel, the
    // type and the channel's current indentation (and, in the second form, the
    // source file and line). Checks nothing: callers ask is_enabled first.
    // Returns false when the core refused to open the record (core disabled,
    // or filtered out); errors of the sinks propagate.
    bool write(int type, std::string_view text) const;
    bool write(int type, std::string_view text, std::string_view file, int line) const;

    // Indentation of the channel, in steps; never below 0.
    void indent() const noexcept;
    void unindent() const noexcept;
    int indentation() const noexcept { return state_->indentation.load(std::memory_order_relaxed); }

  private:
    detail::channel_state* state_;
};

namespace detail {

// Collects one record's text for KQ_LOG; the stream exists only when the
// record is enabled. Texts are formed in the classic locale so that numbers
// read the same whatever the global locale is.
class record_builder {
  public:
    record_builder(const basic_diagnostic_logger& logger, int type) noexcept
        : logger_(logger), type_(type), open_(logger.is_enabled(type)) {}
    record_builder(const record_builder&) = delete;
    record_builder& operator=(const record_builder&) = delete;

    explicit operator bool() const noexcept { return open_; }

    std::ostream& stream() {
        if (!text_) {
            text_.emplace();
            text_->imbue(std::locale::classic());
        }
        return *text_;
    }

    void commit() {
        open_ = false;
        logger_.write(type_, text_ ? text_->view() : std::string_view());
    }

  private:
    const basic_diagnostic_logger& logger_;
    int type_;
    bool open_;
    std::optional<std::ostringstream> text_;
};

}  // namespace detail
}  // namespace foundation::log

// KQ_LOG(logger, type) << ...;  writes one record of that type when the
// logger has it enabled. When it has not, nothing after KQ_LOG(...) is
// evaluated. An exception thrown while the text is formed drops the record.
#define KQ_LOG(logger, type)                                                         \
    for (::foundation::log::detail::record_builder kq_log_record_((logger), (type)); \
         kq_log_record_; kq_log_record_.commit())                                    \
    kq_log_record_.stream()
