#pragma once

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include <ovutil/io/OVSink.hpp>
#include <services/export.hpp>

namespace services::io {

// Captured text: one entry per run of text written to one stream, in the
// order written.
using CapturedText = std::vector<std::pair<ovutil::io::StreamTypeEnum, std::u16string>>;
// Called at every flush that reaches a capture buffer, with the live list and
// the kind of the flushed stream. What it leaves in the list is what later
// text is appended to and what the capture returns.
using CaptureFlushCallback = std::function<void(CapturedText&, ovutil::io::StreamTypeEnum)>;

// Runs `code` with the calling virtual machine's output and error streams
// captured, and returns what it wrote to them instead of showing it. The
// capture sinks answer the display questions as the sinks they cover. An
// exception of `code` reaches the caller after both streams are restored.
// Runs on the machine's interpreter thread.
SERVICES_API CapturedText captureTextOf(const std::function<void()>& code);
SERVICES_API CapturedText captureTextOf(const std::function<void()>& code,
                                        CaptureFlushCallback flush);

}  // namespace services::io
