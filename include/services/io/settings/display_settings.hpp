#pragma once

// The plain-function face of the command-window settings, and a per-machine
// override of the window size that wins over the stored size while it is set.

#include <cstddef>
#include <limits>

#include <boost/optional.hpp>

#include <ox/ox.hpp>
#include <services/export.hpp>
#include <services/io/vocabulary/PrintFormat.hpp>

SERVICES_API services::io::PrintFormat GetPrtfmt();
SERVICES_API void SetPrtfmt(services::io::PrintFormat format);
SERVICES_API services::io::FormatSpacing GetFormatSpacing();
// Returns the spacing before the change.
SERVICES_API services::io::FormatSpacing SetFormatSpacing(services::io::FormatSpacing spacing);
// The spacing text: "" for compact, "\n" for loose (static lifetime).
SERVICES_API const char* GetNewline();

// The override's value when set, else the settings (ioGetNumWindowColumns
// answers 80 while the 80-column option is on).
SERVICES_API std::size_t ioGetActualNumWindowColumns();
SERVICES_API std::size_t ioGetNumWindowColumns();
SERVICES_API std::size_t ioGetNumWindowRows();

// The result of a setter whose change was queued for the interpreter thread.
inline constexpr std::size_t kWindowSizeQueued = std::numeric_limits<std::size_t>::max();
// Store the width (height); return the count before the change, or
// kWindowSizeQueued when the change was queued.
SERVICES_API std::size_t ioSetNumWindowColumns(std::size_t columns);
SERVICES_API std::size_t ioSetNumWindowRows(std::size_t rows);

// Builtins: the first output is a 1-by-1 double of the width (height).
SERVICES_API void numWindowColsFcn(int nlhs, oxArray* plhs[], int nrhs, const oxArray* prhs[]);
SERVICES_API void numWindowRowsFcn(int nlhs, oxArray* plhs[], int nrhs, const oxArray* prhs[]);
// Builtin: the editor's tab size (cached; follows changes of the setting).
SERVICES_API void getTabSizeBuiltin(int nlhs, oxArray* plhs[], int nrhs, const oxArray* prhs[]);

namespace services::io {
// Sets the override: rows first, then columns; an empty value clears it.
SERVICES_API void ioSetCustomCommandWindowSize(boost::optional<std::size_t> rows,
                                               boost::optional<std::size_t> columns);
}  // namespace services::io
