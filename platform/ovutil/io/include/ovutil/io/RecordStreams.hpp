#pragma once

// The diary and the log: UTF-16 streams into which the text that reaches the
// active command-window sinks is copied as it is written. Text goes to the
// calling machine's diary stream when the sink it reaches takes part in the
// diary (useDiary), and to the process's log stream when it takes part in
// the log (useLogging); narrow text is copied as the UTF-16 of its UTF-8.
// Flushing a sink (sync) flushes both streams too. Text written straight to a
// sink pushed on a stream's stack, not through the active-sink proxy, is not
// copied.

#include <ostream>

#include <boost/shared_ptr.hpp>

#include <platform/api.hpp>

namespace ovutil::io {

using RecordStreamPtr = boost::shared_ptr<std::basic_ostream<char16_t>>;

// Installs the diary stream of the calling thread's virtual machine (of the
// threads without one, when none is active); an empty pointer removes it.
// Once replaced or removed, nothing more is written to the former stream:
// a copy in progress on another thread finishes before this returns.
KQ_PLATFORM_API void SetDiaryStreamPtr(const RecordStreamPtr& stream);
// The same for the process's log stream.
KQ_PLATFORM_API void SetLogStreamPtr(const RecordStreamPtr& stream);

// The streams installed now (empty when none), for the installers' checks.
KQ_PLATFORM_API RecordStreamPtr GetDiaryStreamPtr();
KQ_PLATFORM_API RecordStreamPtr GetLogStreamPtr();

}  // namespace ovutil::io
