#pragma once

#include <ios>

#include <ovutil/io/OVSink.hpp>

// The copier of command-window text into the diary and the log, called by
// the active-sink proxy after it has delivered a write.
namespace ovutil::io::detail {

// Whether a diary or the log is installed anywhere: while neither is, a write
// needs no copy and its sink need not be asked whether it takes part.
bool anyRecords();

void copyToRecords(StreamTypeEnum kind, const char16_t* text, std::streamsize n, bool diary,
                   bool log);
void copyToRecords(StreamTypeEnum kind, const char* text, std::streamsize n, bool diary, bool log);
void flushRecords(bool diary, bool log);

}  // namespace ovutil::io::detail
