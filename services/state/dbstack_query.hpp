#pragma once

// The language call stack as the switch-change log names it.

#include <chrono>
#include <ostream>
#include <string>
#include <vector>

namespace services::state::detail {

// One entry of the call stack: the code file and the function.
struct DbStackFrame {
    std::u16string file;
    std::u16string name;
};

// Lists the call stack of the calling thread's virtual machine by running
// "dbstack -completenames" on its interpreter thread: at once when called
// there, otherwise queued and waited for at most the wait limit. Any failure
// (no machine, an error of the run, an unreadable result, the time running
// out) gives an empty list; it never throws.
std::vector<DbStackFrame> getDbStack() noexcept;

std::chrono::milliseconds callStackWaitLimit();

// ("FILE","NAME") without blanks, as UTF-8.
std::ostream& operator<<(std::ostream& os, const DbStackFrame& frame);
// The frames in order, a line feed before each but the first.
std::ostream& operator<<(std::ostream& os, const std::vector<DbStackFrame>& frames);

}  // namespace services::state::detail

namespace services::state {

// How long a logged switch change made off the interpreter thread waits for
// the interpreter to list the call stack before it logs no frames (5 seconds
// unless changed). Returns the limit before. On the interpreter thread the
// stack is listed at once and this limit does not apply.
std::chrono::milliseconds setCallStackWaitLimit(std::chrono::milliseconds limit);

}  // namespace services::state
