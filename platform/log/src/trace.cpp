#include "foundation/log/trace.hpp"

namespace foundation::log {

void ScopedFunctionTrace::begin(std::string_view text, std::string_view file, int line,
                                bool located) noexcept {
    try {
        text_ = text;
        file_ = file;
    } catch (...) {
        return;  // without its text the trace could not end properly: stay inactive
    }
    located_ = located;
    line_ = line;
    uncaught_ = std::uncaught_exceptions();
    active_ = true;
    try {
        write(event_trace_entry, text_);
    } catch (...) {
        // The entry record is lost; the trace still nests and ends as usual.
    }
    logger_.indent();
}

void ScopedFunctionTrace::end() noexcept {
    logger_.unindent();
    // Exit records pair with entry records: an active trace writes one while
    // logging is on, whatever the mask says by now.
    if (!is_logging_enabled()) {
        return;
    }
    try {
        if (std::uncaught_exceptions() > uncaught_) {
            write(event_trace_exit, text_ + " [throw]");
        } else {
            write(event_trace_exit, text_);
        }
    } catch (...) {
        // A destructor must not throw; the exit record is lost.
    }
}

void ScopedFunctionTrace::write(int type, std::string_view text) const {
    if (located_) {
        logger_.write(type, text, file_, line_);
    } else {
        logger_.write(type, text);
    }
}

}  // namespace foundation::log
