#pragma once

// Error-recovery messages for an item no longer on the search path: the
// folders that hold it, with hyperlinks that make one the current folder
// ("cd") or add it to the path ("addpath"), and the search of the
// current-folder history for such folders.

#include <functional>
#include <string>
#include <vector>

#include <resource_core/BaseMsgID.hpp>
#include <services/export.hpp>

namespace ORVANE::ErrorRecovery {

// Arguments: the item, the folder list, the change-folder text or
// hyperlink, the add-to-path text or hyperlink.
struct SERVICES_API ItemNoLongerOnPath : resource_core::BaseMsgID {
    ItemNoLongerOnPath(std::u16string item, std::u16string folders, std::u16string cd,
                       std::u16string addpath)
        : BaseMsgID("ORVANE:ErrorRecovery", "ItemNoLongerOnPath",
                    {std::move(item), std::move(folders), std::move(cd), std::move(addpath)}) {}
};

// Arguments: the item, the folder list, the change-folder hyperlink.
struct SERVICES_API ItemNoLongerOnPathOnlyCD : resource_core::BaseMsgID {
    ItemNoLongerOnPathOnlyCD(std::u16string item, std::u16string folders, std::u16string cd)
        : BaseMsgID("ORVANE:ErrorRecovery", "ItemNoLongerOnPathOnlyCD",
                    {std::move(item), std::move(folders), std::move(cd)}) {}
};

}  // namespace ORVANE::ErrorRecovery

namespace filesystemSharedFcns {

// The command hyperlink around `text` that runs "command 'path'" for the
// user; the text itself while output carries no hyperlinks, and also for a
// path holding '"', '<', '>' or a line end (it could not be quoted safely).
SERVICES_API std::u16string createPathHotlink(const std::u16string& command,
                                              const std::u16string& path,
                                              const std::u16string& text);

// The folders joined by a line feed and four spaces; with exactly one
// folder, the change-folder and add-to-path texts are hyperlinks on it.
SERVICES_API ORVANE::ErrorRecovery::ItemNoLongerOnPath getItemNoLongerOnPathMessage(
    const std::u16string& item, const std::vector<std::u16string>& folders);
// The change-folder text is a hyperlink on the first folder (plain text
// when there is none).
SERVICES_API ORVANE::ErrorRecovery::ItemNoLongerOnPathOnlyCD getItemNoLongerOnPathMessageOnlyCD(
    const std::u16string& item, const std::vector<std::u16string>& folders);

// The folders of the current-folder history (setting
// "orvane.desktop.currentfolder" / "History"), the current folder excepted,
// that hold the item: a file of that name when `extensions` is empty, else
// an entry matching the name whose extension (".q") is one of them. The
// search runs on a background task; the call polls it every 100 ms and
// gives up (empty list, one log record) when `stop` answers true or the
// user interrupts. A given-up search finishes in the background.
SERVICES_API std::vector<std::u16string> getItemsFromDirectoryHistory(
    const std::u16string& item, const std::vector<const char16_t*>& extensions, bool exactName,
    const std::function<bool()>& stop);

}  // namespace filesystemSharedFcns
