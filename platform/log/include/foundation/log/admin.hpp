#pragma once

#include <cstdint>
#include <iosfwd>
#include <string>
#include <vector>

#include <boost/shared_ptr.hpp>

#include <platform/api.hpp>

namespace foundation::log {

// One record as the ring keeps it.
struct ring_record {
    std::int64_t time_us = 0;  // when the ring took it: microseconds since 1970-01-01 UTC
    std::string channel;
    int type = 0;
    int indentation = 0;
    std::string text;
    std::string file;  // empty, and line 0, when the record names no source
    int line = 0;
    friend bool operator==(const ring_record&, const ring_record&) = default;
};

// The one-line text of a record, as the destination and the formatted ring
// dump write it (without the line end):
//   YYYY-MM-DD HH:MM:SS.uuuuuu TYPE CHANNEL: TEXT
//   YYYY-MM-DD HH:MM:SS.uuuuuu TYPE CHANNEL (FILE:LINE): TEXT
// The time is UTC; TYPE is the event type's name (its number when it is not
// one known type); TEXT is preceded by two blanks per indentation step.
// Every record is exactly one line: in the channel, the file and the text, a
// backslash is written as \\, a line feed as \n, a carriage return as \r,
// other control characters (tab excepted) as \xHH, and the Unicode line ends
// U+0085, U+2028 and U+2029 as \u0085, \u2028 and \u2029.
KQ_PLATFORM_API std::string format_record(const ring_record& record);

// Reads back what write_serialized_ring wrote; std::runtime_error (a Boost
// archive exception) when the stream holds no such dump.
KQ_PLATFORM_API std::vector<ring_record> read_serialized_ring(std::istream& in);

namespace local {

// Administration of the process's diagnostic logging. One object per process
// (get()); every operation may be called from any thread.
//
// Specification: items separated by ';', each "PATTERN=TYPES" or just
// "TYPES" (for the pattern "*"). PATTERN is a channel name in which '*'
// stands for any run of characters and '?' for one character. TYPES is a
// list joined by '|' of event-type names ("info", "warning", ...), "all",
// "none" or a decimal mask from 0 to 32767. A channel's mask is that of the
// last item whose pattern matches its name, else 0; channels created later
// follow the same items. Setting a specification replaces the whole
// configuration (masks set one by one are forgotten) and switches logging on
// when it has at least one item, off when it has none. A specification that
// does not parse raises std::invalid_argument and changes nothing.
//
// Destination: "" (none), "stderr", "stdout", or the path of a file that
// records are appended to, one line each (format_record). A file that cannot
// be opened raises std::runtime_error and keeps the old destination.
//
// Ring: the most recent records, at most get_ring_size() of them (1024 at
// start), kept while the ring is enabled (it starts disabled). Disabling
// stops recording and keeps what was recorded; a smaller size drops the
// oldest records.
class KQ_PLATFORM_API admin {
  public:
    static boost::shared_ptr<admin> get();

    virtual ~admin();

    virtual std::string get_destination() const = 0;
    virtual void set_destination(const std::string& destination) = 0;
    virtual std::string get_spec() const = 0;
    virtual void set_spec(const std::string& spec) = 0;
    // Names of every channel created so far, sorted.
    virtual std::vector<std::string> get_channels() const = 0;
    // Those whose names match the pattern ('*' and '?' as in a specification).
    virtual std::vector<std::string> get_channels(const std::string& pattern) const = 0;
    virtual void set_ring_size(std::uint64_t size) = 0;
    virtual std::uint64_t get_ring_size() const = 0;
    virtual void enable_ring() = 0;
    virtual void disable_ring() = 0;
    // Hands every buffered record to its sink and flushes the destination.
    virtual void flush() = 0;
    // The ring's records, oldest first: one format_record line each, ended
    // by '\n'.
    virtual void write_formatted_ring(std::ostream& out) const = 0;
    // The ring's records in a Boost.Serialization text archive
    // (read_serialized_ring reads it back).
    virtual void write_serialized_ring(std::ostream& out) const = 0;

  protected:
    admin() = default;
    admin(const admin&) = delete;
    admin& operator=(const admin&) = delete;
};

}  // namespace local
}  // namespace foundation::log
