#pragma once

// The services log: a process-wide UTF-8 file, the process's standard error,
// or both, into which the text that reaches the command-window sinks taking
// part in the log is copied. The host chooses the destination, opens and
// releases it, on start-up and shutdown.

#include <string>

#include <services/export.hpp>

// svOpenLog's answers besides 0 (opened).
inline constexpr int kSvLogNotEnabled = -1;  // no destination chosen
inline constexpr int kSvLogOpenFailed = -2;  // the file or standard error could not be had

// Chooses the file (the name as given; `append` keeps its contents, else it
// is emptied when opened). Standard error stays chosen or not.
SERVICES_API void svLogToFile(const std::u16string& name, bool append);
// Chooses standard error as well; with a file too, standard error itself is
// redirected into the file when the log opens.
SERVICES_API void svLogToError();
SERVICES_API bool svIsLoggingEnabled();
// Opens the chosen destination and installs its stream (in place of one
// opened before, which is flushed first): 0, kSvLogNotEnabled, or
// kSvLogOpenFailed (nothing changes: the choice stays, the stream installed
// before stays).
SERVICES_API int svOpenLog();
// Flushes and uninstalls the log stream and forgets the choice.
SERVICES_API void svReleaseLog();
// The choice as a shell redirection: "" when off, "stderr", ">name"
// (emptied), ">>name" (appended), "stderr>>name" ...
SERVICES_API std::string svGetLogFileName();
