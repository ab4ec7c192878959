/*
 * Searches the folders of the stored folder history for an item and builds messages that offer to
 * change to a found folder or add it to the path. getItemsFromDirectoryHistory runs
 * searchDirectoryHistory on a second thread and polls it together with pending interrupts and the
 * caller's stop function. The two threads share only an atomic stop flag; the search works on its
 * own copies of the inputs. When the caller leaves early, the flag is set and the future moves to
 * a process-wide list, because destroying it on the spot would block until the search ended.
 */
#include <services/filesystem/error_recovery.hpp>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <future>
#include <memory>
#include <mutex>
#include <optional>

#include <fl/filesystem/directory.hpp>
#include <fl/filesystem/operations.hpp>
#include <fl/filesystem/path.hpp>
#include <fl/i18n/MessageCatalog.hpp>
#include <fl/i18n/convert.hpp>
#include <foundation/log/trace.hpp>
#include <foundation/storage/vfs.hpp>
#include <ovutil/contextmgr/ContextRegistry.hpp>
#include <services/common/per_machine.hpp>
#include <services/filesystem/filesystemSharedFcns.hpp>
#include <settings/in_orvane/Settings.hpp>
#include <ut/hotlinks.hpp>
#include <ut/interrupt.hpp>

#include "services/filesystem/error_recovery_detail.hpp"

namespace filesystemSharedFcns {

namespace {

const foundation::log::basic_diagnostic_logger& logger() {
    // A local static is built on first use, so code that runs during start-up can log whatever the
    // order of initialisation. The reference below brings that first use forward to load time.
    static const foundation::log::basic_diagnostic_logger channel(
        "services::io::filesystemSharedFcns");
    return channel;
}
[[maybe_unused]] const foundation::log::basic_diagnostic_logger& kLoggerAtLoad = logger();

constexpr int kSeverity = 512;

std::u16string catalogText(const char* key) {
    return fl::i18n::MessageCatalog::get_message(
        resource_core::BaseMsgID("ORVANE:ErrorRecovery", std::string(key)));
}

std::u16string joinFolders(const std::vector<std::u16string>& folders) {
    std::u16string out;
    for (std::size_t i = 0; i < folders.size(); ++i) {
        // The break and indent go before each folder but the first, so "A" and "B" give "A", a
        // line end, four spaces and "B", with nothing trailing.
        out += (i ? u"\n    " : u"") + folders[i];
    }
    return out;
}

// Given-up searches, kept until seen finished (their futures wait for the
// search when destroyed, at the latest with the process scope).
struct AbandonedSearches {
    std::mutex lock;
    std::vector<std::future<std::vector<std::u16string>>> futures;
};

AbandonedSearches& abandonedThreads() {
    static AbandonedSearches& list =
        services::common::perMachine<AbandonedSearches, services::common::ProcessScope>();
    // The process store is never destroyed: the searches still kept are
    // waited for at exit (each has been told to stop), so that no thread
    // outlives the program unjoined.
    struct WaitAtExit {
        ~WaitAtExit() {
            // Declared outside the locked block: the futures are swapped out under the lock, but
            // their destructors, which wait for the threads, run after it is released.
            std::vector<std::future<std::vector<std::u16string>>> pending;
            {
                std::lock_guard guard(list.lock);
                pending.swap(list.futures);
            }
        }
    };
    static WaitAtExit waitAtExit;
    return list;
}

void abandon(std::future<std::vector<std::u16string>> future) {
    AbandonedSearches& list = abandonedThreads();
    std::lock_guard guard(list.lock);
    // Finished searches are dropped on each new arrival, which keeps the list from growing without
    // end. A zero wait only asks for the state, so nothing blocks while the lock is held.
    std::erase_if(list.futures, [](const auto& f) {
        return f.wait_for(std::chrono::seconds(0)) != std::future_status::timeout;
    });
    list.futures.push_back(std::move(future));
}

}  // namespace

std::u16string createPathHotlink(const std::u16string& command, const std::u16string& path,
                                 const std::u16string& text) {
    // A quote, an angle bracket or a line end would end the link's markup
    // or its command early: such a folder gets no link.
    if (!utPrintfIsHot() || path.find_first_of(u"\"<>\n\r") != std::u16string::npos) {
        return text;
    }
    std::u16string quoted;
    for (char16_t c : path) {
        quoted += c;
        if (c == u'\'') {
            quoted += c;
        }
    }
    // For cd and /a the call reads executeCommandForUser('cd ''/a'''): the doubled quotes put a
    // quoted path inside the quoted command.
    return u"<a href = \"orvane:internal.orvane.desktop.commandwindow.executeCommandForUser('" +
           command + u" ''" + quoted + u"''')\">" + text + u"</a>";
}

ORVANE::ErrorRecovery::ItemNoLongerOnPath getItemNoLongerOnPathMessage(
    const std::u16string& item, const std::vector<std::u16string>& folders) {
    const std::u16string list = joinFolders(folders);
    std::u16string cd = catalogText("ItemNoLongerOnPathChangeCurrentFolder");
    std::u16string addpath = catalogText("ItemNoLongerOnPathAddToPath");
    // A link carries a single path, so both texts become links only when there is exactly one
    // folder. With none or several they stay plain, and the list shows the folders.
    if (folders.size() == 1) {
        cd = createPathHotlink(u"cd", folders.front(), cd);
        addpath = createPathHotlink(u"addpath", folders.front(), addpath);
    }
    return {item, list, cd, addpath};
}

ORVANE::ErrorRecovery::ItemNoLongerOnPathOnlyCD getItemNoLongerOnPathMessageOnlyCD(
    const std::u16string& item, const std::vector<std::u16string>& folders) {
    std::u16string cd = catalogText("ItemNoLongerOnPathChangeCurrentFolder");
    // Unlike the message above, this one links to the first folder even when several were found;
    // the joined list still names them all.
    if (!folders.empty()) {
        cd = createPathHotlink(u"cd", folders.front(), cd);
    }
    return {item, joinFolders(folders), cd};
}

namespace detail {

// Counts what the list holds now, which can include searches that have finished since the last
// call to abandon.
std::size_t abandonedSearchCount() {
    AbandonedSearches& list = abandonedThreads();
    std::lock_guard guard(list.lock);
    return list.futures.size();
}

std::vector<std::u16string> getDirectoryHistory() {
    // A missing root, a missing node and a throwing read all end in an empty history, so the
    // search then has no folder to visit.
    try {
        const auto root =
            settings::in_orvane::getSettingsRoot(ovutil::contextmgr::ContextRegistry::getOvrID());
        if (!root) {
            return {};
        }
        const auto node = root->getSettingsByFullName("orvane.desktop.currentfolder");
        if (!node) {
            return {};
        }
        return node->get<std::vector<std::u16string>>("History", "");
    } catch (...) {
        return {};
    }
}

std::vector<std::u16string> findMatchingEntries(const std::u16string& candidate, bool exactName,
                                                const std::function<bool()>& cancelled) {
    namespace fsd = fl::filesystem::detail;
    const std::u16string parent = fsd::extract_parent_path(candidate);
    const std::u16string name = fsd::extract_filename(candidate);
    std::vector<std::u16string> names;
    // A candidate without a folder part matches nothing; the current folder is not searched in its
    // place.
    if (parent.empty()) {
        return names;
    }
    try {
        const fl::filesystem::orvane_pattern_string_context context(name);
        fsd::upath_directory_iterator_impl it(fsd::make_native_form(parent, true), context, true, 0,
                                              false);
        // For "foo.*" an exact match means an equal stem: "foo.m" is accepted and "foobar.m" is
        // not. For other names the whole file name must be equal. Without exactName, whatever the
        // walk yields is accepted.
        const bool wildExtension = fsd::extract_extension(candidate) == u"*";
        for (; it.is_open(); it.increment()) {
            // Asked for every entry, so that a large folder does not keep a given-up search
            // running. The names so far are returned, and the caller must ask again to learn that
            // the list was cut short.
            if (cancelled()) {
                break;
            }
            const std::u16string full = fsd::make_native_form(it.entry().full_pathname(), true);
            const std::u16string entryName = fsd::extract_filename(full);
            bool accept = true;
            if (exactName) {
                accept = wildExtension ? fsd::extract_stem(candidate) == fsd::extract_stem(full)
                                       : name == entryName;
            }
            if (accept) {
                names.push_back(entryName);
            }
        }
    } catch (...) {
        // The names found so far.
    }
    return names;
}

std::vector<std::u16string> searchDirectoryHistory(const std::u16string& item,
                                                   const std::vector<std::u16string>& extensions,
                                                   bool exactName,
                                                   const std::function<bool()>& cancelled) {
    namespace fsd = fl::filesystem::detail;
    const std::vector<std::u16string> history = getDirectoryHistory();
    std::u16string searchName = item;
    foundation::storage::utility::handleWindowsTrailingDotsAndSpaces(searchName);
    // Stays empty if the current folder cannot be determined; then no history folder is skipped.
    std::optional<std::u16string> current;
    try {
        current = fl::filesystem::get_current_path();
    } catch (...) {
    }
    std::vector<std::u16string> found;
    for (const std::u16string& folder : history) {
        if (logger().is_enabled(kSeverity)) {
            logger().write(kSeverity, "In directory: " + fl::i18n::to_string(folder));
        }
        // The current folder is left out, so the result names only other folders. The texts must
        // be equal unit for unit.
        if (current && folder == *current) {
            continue;
        }
        const std::u16string candidate = fsd::make_native_form(
            folder + fl::filesystem::upath_constant::PATHNAME_SEPARATOR.str() + searchName, true);
        const std::vector<std::u16string> matches =
            findMatchingEntries(candidate, exactName, cancelled);
        // The matches may come from a walk that was cut short, so this folder is not judged by
        // them; folders accepted earlier are still returned.
        if (cancelled()) {
            return found;
        }
        if (matches.empty()) {
            continue;
        }
        // With no extensions given, one match is enough, unless the candidate itself is a folder.
        if (extensions.empty()) {
            if (!isDir(candidate)) {
                found.push_back(folder);
            }
            continue;
        }
        for (const std::u16string& match : matches) {
            if (cancelled()) {
                return found;
            }
            const std::u16string ext = fsd::extract_extension(fsd::make_native_form(match, true));
            if (std::find(extensions.begin(), extensions.end(), ext) != extensions.end()) {
                found.push_back(folder);
                // One fitting match is enough: without the break the folder would be added once
                // per match.
                break;
            }
        }
    }
    return found;
}

}  // namespace detail

std::vector<std::u16string> getItemsFromDirectoryHistory(
    const std::u16string& item, const std::vector<const char16_t*>& extensions, bool exactName,
    const std::function<bool()>& stop) {
    const foundation::log::ScopedFunctionTrace trace(
        logger(), "filesystemSharedFcns::getItemsFromDirectoryHistory");
    std::vector<std::u16string> result;
    // A star in the stem gives an empty result before any thread is started. A star only in the
    // extension, as in "foo.*", passes on to the search.
    if (fl::filesystem::detail::extract_stem(fl::filesystem::basic_path(item, false).string())
            .find(u'*') != std::u16string::npos) {
        return result;
    }
    // The search keeps copies of its texts: the caller's may go before it
    // ends (it may be given up).
    std::vector<std::u16string> ownExtensions;
    for (const char16_t* e : extensions) {
        if (e) {
            ownExtensions.emplace_back(e);
        }
    }
    // Ownership is shared because a given-up search still reads the flag after this call has
    // returned.
    const auto stopFlag = std::make_shared<std::atomic<bool>>(false);

    // On every way out: the search is told to stop and, unfinished, kept
    // among the given-up ones; interrupts are as they were on entry.
    struct Restore {
        bool wasEnabled = utIsInterruptEnabled();
        std::shared_ptr<std::atomic<bool>> flag;
        std::future<std::vector<std::u16string>> future;
        ~Restore() {
            // Set before the future is dealt with, so that if abandon fails, the wait in the
            // future's destructor is for a search already told to stop.
            flag->store(true);
            // The future is not valid after get() or if std::async threw; then there is nothing to
            // keep.
            if (future.valid()) {
                try {
                    abandon(std::move(future));
                } catch (...) {
                    // No room in the list: the future, dropped here, waits
                    // for the search, which stops at its next test.
                }
            }
            utSetInterruptEnabled(wasEnabled);
        }
    } restore{utIsInterruptEnabled(), stopFlag, {}};
    // Must follow the construction of restore, which records the earlier setting. Enabled
    // interrupts let Ctrl-C end the polling below.
    utSetInterruptEnabled(true);

    // launch::async is needed: a deferred task would run only on get(), wait_for would never
    // report ready and the loop could not finish by itself. Everything is captured by value, since
    // the search may outlive this call.
    restore.future = std::async(std::launch::async, [item, ownExtensions, exactName, stopFlag] {
        return detail::searchDirectoryHistory(item, ownExtensions, exactName,
                                              [stopFlag] { return stopFlag->load(); });
    });
    bool finished = false;
    for (;;) {
        if (utIsInterruptPending() && utHandlePendingInterrupt()) {
            break;
        }
        // Asked before the wait, so a stop that already holds returns without another 100 ms. The
        // result is then empty, even if the search has just finished.
        if (stop()) {
            break;
        }
        // Returns as soon as the search is done, so 100 ms is not a minimum cost; it bounds how
        // long the loop sleeps before it looks at the interrupt and stop again.
        if (restore.future.wait_for(std::chrono::milliseconds(100)) == std::future_status::ready) {
            finished = true;
            break;
        }
    }
    if (finished) {
        // Passes on an exception thrown by the search. It also leaves the future invalid, so
        // Restore has nothing to abandon.
        return restore.future.get();
    }
    // Restore sets the flag too, but doing it here stops the search before the time spent on
    // logging.
    stopFlag->store(true);
    if (logger().is_enabled(kSeverity)) {
        logger().write(kSeverity, std::string("Error Recovery ") +
                                      (stop() ? "timed out." : "interrupted by Ctrl-C."));
    }
    return result;
}

}  // namespace filesystemSharedFcns
