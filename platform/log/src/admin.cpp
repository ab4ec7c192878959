/*
 * Decides at run time which log records are kept and where they go. Up to two sinks hang on the
 * Boost.Log core: one writes each record as a line to a stream, the other keeps the newest records
 * in memory for formatted or serialized dumps. A specification string is parsed into rules, which
 * set the masks in the channel registry. The settings live in one process-wide object behind its
 * mutex, while each backend has a lock of its own. Where the registry is needed as well, its mutex
 * is taken second.
 */
#include "foundation/log/admin.hpp"

#include <cerrno>
#include <charconv>
#include <chrono>
#include <cstring>
#include <ctime>
#include <deque>
#include <fstream>
#include <iostream>
#include <mutex>
#include <stdexcept>

#include <boost/archive/archive_exception.hpp>
#include <boost/archive/text_iarchive.hpp>
#include <boost/archive/text_oarchive.hpp>
#include <boost/log/core/core.hpp>
#include <boost/log/sinks/basic_sink_backend.hpp>
#include <boost/log/sinks/unlocked_frontend.hpp>
#include <boost/serialization/string.hpp>
#include <boost/serialization/vector.hpp>
#include <boost/smart_ptr/make_shared_object.hpp>

#include "channel_registry.hpp"
#include "record_fields.hpp"
#include "foundation/log/diagnostic_logger.hpp"

namespace foundation::log {

// Archive form of a ring record (found by argument-dependent lookup).
template <class Archive>
void serialize(Archive& ar, ring_record& r, const unsigned int /*version*/) {
    // The same expression writes and reads, so the order of the fields is the format of a dump.
    // Reordering or adding fields makes dumps written earlier unreadable, as the version is
    // ignored.
    ar& r.time_us& r.channel& r.type& r.indentation& r.text& r.file& r.line;
}

namespace {

namespace bl = boost::log;

// ---- One line per record -----------------------------------------------------

void append_hex_escape(std::string& out, unsigned char c) {
    static const char digits[] = "0123456789abcdef";
    out += "\\x";
    // The high half comes first: 0x1b gives \x1b. The unsigned parameter keeps the index within 0
    // to 15 for bytes above 0x7f.
    out += digits[c >> 4];
    out += digits[c & 0xf];
}

// Escapes what could end a line, and the backslash that escapes start with.
void append_escaped(std::string& out, std::string_view text) {
    for (std::size_t i = 0; i < text.size(); ++i) {
        const auto c = static_cast<unsigned char>(text[i]);
        switch (c) {
            case '\\':
                out += "\\\\";
                continue;
            case '\n':
                out += "\\n";
                continue;
            case '\r':
                out += "\\r";
                continue;
            case '\t':
                out += '\t';
                continue;
            default:
                break;
        }
        if (c < 0x20 || c == 0x7f) {
            // The remaining control characters. Tab was let through above, since it cannot end a
            // line.
            append_hex_escape(out, c);
        } else if (c == 0xc2 && i + 1 < text.size() &&
                   static_cast<unsigned char>(text[i + 1]) == 0x85) {
            out += "\\u0085";  // NEL
            // Skips the second byte of the pair; the loop's own increment steps over the first.
            // Any other sequence starting with 0xc2 is copied byte by byte.
            i += 1;
        } else if (c == 0xe2 && i + 2 < text.size() &&
                   static_cast<unsigned char>(text[i + 1]) == 0x80 &&
                   (static_cast<unsigned char>(text[i + 2]) == 0xa8 ||
                    static_cast<unsigned char>(text[i + 2]) == 0xa9)) {
            out += static_cast<unsigned char>(text[i + 2]) == 0xa8 ? "\\u2028" : "\\u2029";
            i += 2;
        } else {
            out += static_cast<char>(c);
        }
    }
}

// Pads with zeros on the left up to the width and never cuts: 7 at width 2 gives 07, 1970 at width
// 2 stays 1970. The buffer holds any long long, which needs at most 20 characters with its sign.
void append_number(std::string& out, long long value, int width = 0) {
    char buffer[24];
    auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, value);
    for (int pad = width - static_cast<int>(end - buffer); pad > 0; --pad) {
        out += '0';
    }
    out.append(buffer, end);
}

// Writes UTC as YYYY-MM-DD hh:mm:ss.uuuuuu, so lines do not depend on the time zone of the
// process.
void append_time(std::string& out, std::int64_t time_us) {
    std::int64_t seconds = time_us / 1000000;
    std::int64_t micros = time_us % 1000000;
    // Division truncates toward zero, so times before 1970 leave a negative remainder. For -1 it
    // yields 0 seconds and -1 microseconds, corrected here to -1 seconds and 999999, which prints
    // as 1969-12-31 23:59:59.999999.
    if (micros < 0) {
        micros += 1000000;
        seconds -= 1;
    }
    const std::time_t t = static_cast<std::time_t>(seconds);
    std::tm tm{};
    gmtime_r(&t, &tm);
    append_number(out, tm.tm_year + 1900LL, 4);
    out += '-';
    append_number(out, tm.tm_mon + 1, 2);
    out += '-';
    append_number(out, tm.tm_mday, 2);
    out += ' ';
    append_number(out, tm.tm_hour, 2);
    out += ':';
    append_number(out, tm.tm_min, 2);
    out += ':';
    append_number(out, tm.tm_sec, 2);
    out += '.';
    append_number(out, micros, 6);
}

// ---- Records as the sinks receive them ---------------------------------------

ring_record to_ring_record(const bl::record_view& rec) {
    ring_record r;
    // The time is when a sink receives the record. Each backend converts for itself, so the ring
    // and the destination can show slightly different times for the same record.
    r.time_us = std::chrono::duration_cast<std::chrono::microseconds>(
                    std::chrono::system_clock::now().time_since_epoch())
                    .count();
    detail::read_record_fields(rec, r);
    return r;
}

// The ring: the newest records, at most `capacity` of them. Storage grows
// with the records actually kept, never with the capacity asked for.
class ring_backend : public bl::sinks::basic_sink_backend<bl::sinks::concurrent_feeding> {
  public:
    // The unlocked frontend lets several threads in at once, so the record is built before the
    // lock and only the insertion is serialized. At the default capacity the 1025th record pushes
    // out the first.
    void consume(const bl::record_view& rec) {
        ring_record r = to_ring_record(rec);
        std::lock_guard lock(mutex_);
        if (capacity_ == 0) {
            return;
        }
        records_.push_back(std::move(r));
        trim();
    }

    // Shrinking drops the oldest records at once; 0 empties the ring and makes consume discard
    // what arrives.
    void set_capacity(std::uint64_t capacity) {
        std::lock_guard lock(mutex_);
        capacity_ = capacity;
        trim();
    }

    std::uint64_t capacity() const {
        std::lock_guard lock(mutex_);
        return capacity_;
    }

    // Returns a copy, oldest first, so that callers can format or write it without holding up
    // threads that log.
    std::vector<ring_record> snapshot() const {
        std::lock_guard lock(mutex_);
        return {records_.begin(), records_.end()};
    }

  private:
    // The caller holds the lock.
    void trim() {
        while (records_.size() > capacity_) {
            records_.pop_front();
        }
    }

    mutable std::mutex mutex_;
    std::uint64_t capacity_ = 1024;
    std::deque<ring_record> records_;
};

// The destination: one line per record on a stream.
class stream_backend : public bl::sinks::basic_sink_backend<bl::sinks::combine_requirements<
                           bl::sinks::concurrent_feeding, bl::sinks::flushing>::type> {
  public:
    // The stream is borrowed and must outlive the backend, as the standard streams do.
    explicit stream_backend(std::ostream& out) : out_(&out) {}
    explicit stream_backend(std::unique_ptr<std::ofstream> file)
        : file_(std::move(file)), out_(file_.get()) {}

    void consume(const bl::record_view& rec) {
        std::string line = format_record(to_ring_record(rec));
        line += '\n';
        std::lock_guard lock(mutex_);
        // One write per line under the lock keeps lines from different threads whole. Nothing is
        // flushed here, so lines for a file may wait in its buffer until flush().
        out_->write(line.data(), static_cast<std::streamsize>(line.size()));
    }

    // Reached through the frontend only because the class declares the flushing requirement;
    // without it a flush of the core would pass this backend by.
    void flush() {
        std::lock_guard lock(mutex_);
        out_->flush();
    }

  private:
    std::mutex mutex_;
    // Must stay declared before out_: the constructor that takes a file sets out_ from
    // file_.get(), after the pointer has been moved in.
    std::unique_ptr<std::ofstream> file_;
    std::ostream* out_;
};

using ring_sink = bl::sinks::unlocked_sink<ring_backend>;
using stream_sink = bl::sinks::unlocked_sink<stream_backend>;

// ---- Specification -----------------------------------------------------------

constexpr int kAllTypes = 0xfff;  // every known event type
// The largest mask accepted as a number, 32767. It is wider than kAllTypes, so a number can set
// bits that "all" does not.
constexpr int kMaxMask = 0x7fff;

// Returns a view into the argument, so the text behind it must outlive the result. Input of blanks
// alone gives an empty view.
std::string_view trim(std::string_view s) {
    constexpr std::string_view blanks = " \t\r\n";
    const auto first = s.find_first_not_of(blanks);
    if (first == std::string_view::npos) {
        return {};
    }
    return s.substr(first, s.find_last_not_of(blanks) - first + 1);
}

[[noreturn]] void bad_item(std::string_view item, const std::string& reason) {
    throw std::invalid_argument("Invalid logging specification item \"" + std::string(item) +
                                "\": " + reason);
}

// Combines the types separated by '|' into one mask with OR. In "info | error" the first token
// ends at the bar, blanks are cut off, and the second runs to the end. The whole item is passed
// along only for error messages.
int parse_types(std::string_view types, std::string_view item) {
    if (types.empty()) {
        bad_item(item, "no event types are given");
    }
    int mask = 0;
    std::size_t start = 0;
    for (;;) {
        const std::size_t bar = types.find('|', start);
        const std::string_view token =
            trim(types.substr(start, bar == std::string_view::npos ? bar : bar - start));
        // Catches a bar at either end and two in a row, as in "info|" or "info||error".
        if (token.empty()) {
            bad_item(item, "an event type is empty");
        }
        if (token == "all") {
            mask |= kAllTypes;
        } else if (token == "none") {
        } else if (token.find_first_not_of("0123456789") == std::string_view::npos) {
            int value = 0;
            auto [end, ec] = std::from_chars(token.data(), token.data() + token.size(), value);
            // The token is all digits, so no sign can occur. A number too large for int is
            // reported through ec and leaves value at 0, hence both tests.
            if (ec != std::errc() || value > kMaxMask) {
                bad_item(item, "the mask " + std::string(token) + " is not from 0 to 32767");
            }
            mask |= value;
        } else {
            try {
                mask |= string_to_event_type(std::string(token));
            } catch (const std::invalid_argument& e) {
                // Rethrows with the whole item named, as the original message knows only the type.
                bad_item(item, e.what());
            }
        }
        if (bar == std::string_view::npos) {
            return mask;
        }
        start = bar + 1;
    }
}

// Splits at ';' and keeps the order, which matters because the last matching rule wins: with
// "info;db*=all" the channel db1 gets 4095 and the others only info. Blank items are skipped, so
// an empty specification gives no rules.
std::vector<detail::channel_rule> parse_spec(std::string_view spec) {
    std::vector<detail::channel_rule> rules;
    std::size_t start = 0;
    for (;;) {
        const std::size_t semi = spec.find(';', start);
        const std::string_view item =
            trim(spec.substr(start, semi == std::string_view::npos ? semi : semi - start));
        if (!item.empty()) {
            detail::channel_rule rule;
            // The last '=' separates, so a pattern may itself contain one: "a=b=info" is the
            // pattern "a=b" with the type info.
            const std::size_t eq = item.rfind('=');
            if (eq == std::string_view::npos) {
                rule.pattern = "*";
                rule.mask = parse_types(item, item);
            } else {
                rule.pattern = trim(item.substr(0, eq));
                if (rule.pattern.empty()) {
                    bad_item(item, "the channel pattern is empty");
                }
                rule.mask = parse_types(trim(item.substr(eq + 1)), item);
            }
            rules.push_back(std::move(rule));
        }
        if (semi == std::string_view::npos) {
            return rules;
        }
        start = semi + 1;
    }
}

// Replaces everything set before: the default mask falls to 0 and masks set for single channels
// are dropped. The rules must be in place before the loop, since inherited_mask reads them.
// Channels that no rule matches end up with 0.
void apply_rules(std::vector<detail::channel_rule> rules) {
    auto& registry = detail::channel_registry::instance();
    std::lock_guard lock(registry.mutex);
    registry.rules = std::move(rules);
    registry.default_mask = 0;
    for (auto& [name, state] : registry.channels) {
        state->has_own_mask = false;
        state->mask.store(registry.inherited_mask(name), std::memory_order_relaxed);
    }
}

// ---- The administration object -------------------------------------------------

class admin_impl final : public local::admin {
  public:
    std::string get_destination() const override {
        std::lock_guard lock(mutex_);
        return destination_;
    }

    void set_destination(const std::string& destination) override {
        boost::shared_ptr<stream_sink> sink;
        if (destination == "stderr") {
            sink = boost::make_shared<stream_sink>(boost::make_shared<stream_backend>(std::cerr));
        } else if (destination == "stdout") {
            sink = boost::make_shared<stream_sink>(boost::make_shared<stream_backend>(std::cout));
        } else if (!destination.empty()) {
            // Opened before the lock is taken and the old sink touched, so a failure leaves the
            // current destination working. Append mode keeps what the file already holds.
            auto file = std::make_unique<std::ofstream>();
            // Opening a stream need not set errno; cleared first, a value left from an earlier
            // call cannot appear as the reason.
            errno = 0;
            file->open(destination, std::ios::out | std::ios::app);
            if (!file->is_open()) {
                const int error = errno;
                throw std::runtime_error("Cannot open the log destination \"" + destination + "\"" +
                                         (error ? std::string(": ") + std::strerror(error) : ""));
            }
            sink = boost::make_shared<stream_sink>(
                boost::make_shared<stream_backend>(std::move(file)));
        }
        std::lock_guard lock(mutex_);
        const auto core = bl::core::get();
        // Removed from the core first, then flushed, so that buffered lines reach the old stream
        // before the sink is let go.
        if (destination_sink_) {
            core->remove_sink(destination_sink_);
            destination_sink_->flush();
        }
        destination_sink_ = sink;
        // An empty destination leaves the pointer null, and records then go to no stream.
        if (sink) {
            core->add_sink(sink);
        }
        destination_ = destination;
    }

    std::string get_spec() const override {
        std::lock_guard lock(mutex_);
        return spec_;
    }

    void set_spec(const std::string& spec) override {
        // Parsing comes first because it throws on a bad item; the rules, the switch and the
        // stored text then stay as they were.
        std::vector<detail::channel_rule> rules = parse_spec(spec);
        const bool any = !rules.empty();
        std::lock_guard lock(mutex_);
        apply_rules(std::move(rules));
        // The switch follows the number of rules, not their masks: "none" is one rule with mask 0
        // and still turns it on, while an empty specification turns it off.
        set_logging_enabled(any);
        spec_ = spec;
    }

    std::vector<std::string> get_channels() const override { return channels(nullptr); }

    std::vector<std::string> get_channels(const std::string& pattern) const override {
        return channels(&pattern);
    }

    void set_ring_size(std::uint64_t size) override { ring_->set_capacity(size); }

    std::uint64_t get_ring_size() const override { return ring_->capacity(); }

    void enable_ring() override {
        std::lock_guard lock(mutex_);
        if (!ring_enabled_) {
            bl::core::get()->add_sink(ring_sink_);
            ring_enabled_ = true;
        }
    }

    // Only stops new records from arriving. Those already in the ring stay and can still be
    // written out.
    void disable_ring() override {
        std::lock_guard lock(mutex_);
        if (ring_enabled_) {
            bl::core::get()->remove_sink(ring_sink_);
            ring_enabled_ = false;
        }
    }

    void flush() override { bl::core::get()->flush(); }

    void write_formatted_ring(std::ostream& out) const override {
        for (const ring_record& r : ring_->snapshot()) {
            const std::string line = format_record(r);
            out.write(line.data(), static_cast<std::streamsize>(line.size()));
            out.put('\n');
        }
    }

    void write_serialized_ring(std::ostream& out) const override {
        const std::vector<ring_record> records = ring_->snapshot();
        boost::archive::text_oarchive archive(out);
        archive << records;
    }

  private:
    // A null pattern selects all channels, whereas an empty one matches only an empty name. Names
    // come out sorted, as the map is ordered.
    std::vector<std::string> channels(const std::string* pattern) const {
        auto& registry = detail::channel_registry::instance();
        std::lock_guard lock(registry.mutex);
        std::vector<std::string> names;
        for (const auto& [name, state] : registry.channels) {
            if (!pattern || detail::glob_match(*pattern, name)) {
                names.push_back(name);
            }
        }
        return names;
    }

    // Guards the settings below except ring_, which has its own lock and is never replaced.
    mutable std::mutex mutex_;
    std::string destination_;
    std::string spec_;
    boost::shared_ptr<stream_sink> destination_sink_;
    boost::shared_ptr<ring_backend> ring_ = boost::make_shared<ring_backend>();
    // Shares ring_ with the frontend, so it must be declared after it.
    boost::shared_ptr<ring_sink> ring_sink_ = boost::make_shared<ring_sink>(ring_);
    bool ring_enabled_ = false;
};

}  // namespace

std::string format_record(const ring_record& record) {
    std::string line;
    line.reserve(64 + record.channel.size() + record.text.size());
    append_time(line, record.time_us);
    line += ' ';
    if (const char* name = detail::event_type_name(record.type)) {
        line += name;
    } else {
        // A value that is not exactly one known type, such as several combined, is shown as its
        // number.
        append_number(line, record.type);
    }
    line += ' ';
    append_escaped(line, record.channel);
    if (!record.file.empty()) {
        line += " (";
        append_escaped(line, record.file);
        line += ':';
        append_number(line, record.line);
        line += ')';
    }
    line += ": ";
    for (int i = 0; i < record.indentation; ++i) {
        line += "  ";
    }
    append_escaped(line, record.text);
    return line;
}

// Reads what write_serialized_ring wrote. Every failure caught here becomes a runtime_error, and
// no partial result is returned.
std::vector<ring_record> read_serialized_ring(std::istream& in) {
    std::vector<ring_record> records;
    try {
        boost::archive::text_iarchive archive(in);
        archive >> records;
    } catch (const boost::archive::archive_exception& e) {
        // A damaged count can ask for more memory than there is, which shows up as one of the two
        // standard exceptions below.
        throw std::runtime_error(std::string("Not a serialized ring dump: ") + e.what());
    } catch (const std::bad_alloc&) {
        throw std::runtime_error("Not a serialized ring dump: a record count is out of range");
    } catch (const std::length_error&) {
        throw std::runtime_error("Not a serialized ring dump: a record count is out of range");
    }
    return records;
}

namespace local {

admin::~admin() = default;

boost::shared_ptr<admin> admin::get() {
    // Never destroyed: loggers may write until the process ends.
    static const boost::shared_ptr<admin>* const instance =
        new boost::shared_ptr<admin>(new admin_impl);
    return *instance;
}

}  // namespace local
}  // namespace foundation::log
