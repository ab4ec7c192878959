#pragma once

#include <atomic>
#include <ios>

#include <ovutil/io/OVSink.hpp>

// The copier of command-window text into the diary and the log, called by
// the active-sink proxy after it has delivered a write.
namespace ovutil::io::detail {

// How many diary slots hold a stream, and whether the log does.
extern std::atomic<int> gDiaries;
extern std::atomic<bool> gLogInstalled;

inline bool anyDiary() {
    return gDiaries.load(std::memory_order_relaxed) != 0;
}
inline bool anyLog() {
    return gLogInstalled.load(std::memory_order_relaxed);
}

// Whether a diary or the log is installed anywhere: while neither is, a write
// needs no copy and its sink need not be asked whether it takes part. Inline:
// asked on every line of output.
inline bool anyRecords() {
    return anyDiary() || anyLog();
}

void copyToRecords(StreamTypeEnum kind, const char16_t* text, std::streamsize n, bool diary,
                   bool log);
void copyToRecords(StreamTypeEnum kind, const char* text, std::streamsize n, bool diary, bool log);
void flushRecords(bool diary, bool log);

}  // namespace ovutil::io::detail
