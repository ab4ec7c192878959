#pragma once

// What the front end tells about rich (structured) output of the command
// window. A console host shows plain text only: all three answer false until
// the front end says otherwise.

#include <platform/api.hpp>

namespace ovutil::structuredoutput {

// The machine's output stream writes to the front end's default sink.
KQ_PLATFORM_API bool isOVOutRedirectedToDefaultSink();
// The front end's machine adapter carries the output.
KQ_PLATFORM_API bool isOVMAdapterInUse();
// The command window can show rich text.
KQ_PLATFORM_API bool canCmdWinProcessRichText();

// Set by the front end (process-wide).
KQ_PLATFORM_API void setFrontEndOutput(bool redirectedToDefaultSink, bool adapterInUse,
                                       bool richText);

}  // namespace ovutil::structuredoutput
