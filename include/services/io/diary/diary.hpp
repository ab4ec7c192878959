#pragma once

// The diary: a copy of what the command window shows, written as UTF-8 into
// a file. Each language virtual machine has its own diary, off or on, and the
// name of its file (at first "diary", relative to the current folder). While
// it is on, the text that reaches the active command-window sinks is copied
// into the file; an existing file keeps its contents and grows at its end.
// Every function runs on the interpreter thread of the machine whose diary it
// touches and reports failure only by throwing. A write, flush or close of the
// file that fails is not thrown: the session goes on, and the failure is
// reported once on the error stream ("ORVANE:fileio:diaryWriteFailed", with
// the file's name and the system's reason) at the next of these calls, or
// when the diary closes; a failure after writes succeeded again is reported
// again.

#include <string>

#include <ox/ox.hpp>
#include <resource_core/BaseMsgID.hpp>
#include <services/export.hpp>

namespace ORVANE::services {

// The diary's name denotes a folder. Argument: the name.
struct SERVICES_API PathIsADirectory : resource_core::BaseMsgID {
    explicit PathIsADirectory(std::u16string name)
        : BaseMsgID("ORVANE:services", "PathIsADirectory", {std::move(name)}) {}
};

}  // namespace ORVANE::services

// The diary command. "on" and "off" (the whole argument, any letter case)
// switch it on or off; the empty argument toggles it; any other text is the
// new file name (as nmSetDiaryFile), and the diary is then switched on.
// Every form ends by telling the search-path service that the folder of the
// diary file may have changed.
// Errors: "ORVANE:fileio:filenameTooLong" for a name of more than 1280
// UTF-16 units (nothing changes); "ORVANE:fileio:pathIsADirectory" when the
// name denotes a folder, otherwise the file-open error of the failed open
// ("ORVANE:fileio:fileNotFound" ...): the diary stays off, the name stays.
SERVICES_API void nmDiaryFcn(const std::u16string& arg);
// The diary builtin: no outputs, at most one input (a char row or a string
// scalar), handled as by nmDiaryFcn; no input or empty text toggles.
SERVICES_API void nmFullDiaryFcn(int nlhs, oxArray* plhs[], int nrhs, const oxArray* prhs[]);
// Stores the name (at most 1280 UTF-16 units); an open diary moves to the
// new file: the old one gets its pending text and is closed.
SERVICES_API void nmSetDiaryFile(const std::u16string& name);
// The stored name: "diary" until one is set.
SERVICES_API std::u16string nmGetDiaryFile();
SERVICES_API bool nmIsDiaryEnabled();
// Writes the text into the diary as it is (no line end, no flush), when the
// diary is on and the top sink of the machine's output stream takes part in
// the diary; otherwise nothing.
SERVICES_API void nmDiaryPutUstr(const std::u16string& text);
