// Error-recovery messages and the folder-history search.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include <fl/i18n/MessageCatalog.hpp>
#include <foundation/log/admin.hpp>
#include <foundation/log/capture.hpp>
#include <services/filesystem/error_recovery.hpp>
#include <settings/in_orvane/Settings.hpp>
#include <ut/hotlinks.hpp>
#include <ut/interrupt.hpp>

#include "services/filesystem/error_recovery_detail.hpp"
#include "tests/services/filesystem/fs_support.hpp"

namespace {

using namespace filesystemSharedFcns;
using fstest::TempDir;
using fstest::writeFile;
using u16 = std::u16string;

// Checks the messages that tell a user where a missing item can be found, the command links inside
// them, and the search of the folder history. Link texts depend on a process-wide switch, which
// this guard sets for a scope. The search tests install a settings root holding the history and
// build a tree of folders for it to name. A search ends early when its stop function answers true
// or an interrupt is pending; it then returns nothing, and what it started may run on for a while.
struct HotLinks {
    explicit HotLinks(bool on) { utSetHotLinks(on); }
    // Turns the switch off instead of restoring its earlier value, so links stay off after an
    // inner guard ends, even within an outer one that turned them on.
    ~HotLinks() { utSetHotLinks(false); }
};

// The text ends just inside a single-quoted argument, which is why quotes in the command that
// follows are doubled.
const u16 kPrefix =
    u"<a href = \"orvane:internal.orvane.desktop.commandwindow.executeCommandForUser('";

TEST(CreatePathHotlink, Texts) {
    {
        // The inner block makes this guard end before the next one begins; its destructor would
        // otherwise run later and the two would overlap.
        const HotLinks off(false);
        EXPECT_EQ(createPathHotlink(u"cd", u"/w/O'Brien", u"T"), u"T");
    }
    const HotLinks on(true);
    struct Case {
        u16 command, path, text, link;
    };
    // The path stands between doubled quotes and its own quotes are doubled as well. In the third
    // row a path of two quotes gives 2 + 4 + 2, and the quote closing the argument makes nine in a
    // row.
    const Case cases[] = {
        {u"cd", u"/w/O'Brien", u"T", kPrefix + u"cd ''/w/O''Brien''')\">T</a>"},
        {u"addpath", u"C:\\it's", u"add", kPrefix + u"addpath ''C:\\it''s''')\">add</a>"},
        {u"cd", u"''", u"x", kPrefix + u"cd ''''''''')\">x</a>"},
        // Folders that would break out of the markup or the command: no link.
        {u"cd", u"/w/a\"b", u"T", u"T"},
        {u"cd", u"/w/<b>", u"T", u"T"},
        {u"cd", u"/w/a\nrm -rf", u"T", u"T"},
        {u"cd", u"/w/a\rb", u"T", u"T"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(createPathHotlink(c.command, c.path, c.text), c.link);
    }
}

std::vector<u16> argsOf(const resource_core::BaseMsgID& id) {
    std::vector<u16> out;
    for (const auto& a : id.args()) {
        // Throws if an argument is not UTF-16 text, so this also checks the type of each one.
        out.push_back(std::get<u16>(a));
    }
    return out;
}

TEST(ItemNoLongerOnPathMessage, ArgumentsAndText) {
    const HotLinks on(true);
    const u16 cd = u"Change the current folder", add = u"add it to the search path";
    const auto one = getItemNoLongerOnPathMessage(u"f.q", {u"/w/a"});
    EXPECT_EQ(one.key(), "ItemNoLongerOnPath");
    // The arguments are the item, the folders, the change-folder text and the add-to-path text.
    // With exactly one folder the last two become links to it.
    EXPECT_EQ(argsOf(one),
              (std::vector<u16>{u"f.q", u"/w/a", kPrefix + u"cd ''/w/a''')\">" + cd + u"</a>",
                                kPrefix + u"addpath ''/w/a''')\">" + add + u"</a>"}));
    const auto two = getItemNoLongerOnPathMessage(u"f.q", {u"/w/a", u"/w/b"});
    // With two folders there is no single target, so both phrases stay plain. The folders are
    // joined by a newline and four spaces, matching the indent the message gives the first one.
    EXPECT_EQ(argsOf(two), (std::vector<u16>{u"f.q", u"/w/a\n    /w/b", cd, add}));
    EXPECT_EQ(fl::i18n::MessageCatalog::get_message(two),
              u"\"f.q\" is no longer on the search path. It is found in:\n    /w/a\n    /w/b\n"
              u"Change the current folder or add it to the search path.");
    const auto none = getItemNoLongerOnPathMessage(u"f.q", {});
    EXPECT_EQ(argsOf(none), (std::vector<u16>{u"f.q", u"", cd, add}));
}

TEST(ItemNoLongerOnPathMessageOnlyCD, ArgumentsAndText) {
    const HotLinks on(true);
    const u16 cd = u"Change the current folder";
    const auto two = getItemNoLongerOnPathMessageOnlyCD(u"f.q", {u"/w/a", u"/w/b"});
    EXPECT_EQ(two.key(), "ItemNoLongerOnPathOnlyCD");
    // This variant links to the first folder even when several are found, unlike the message with
    // both choices.
    EXPECT_EQ(argsOf(two), (std::vector<u16>{u"f.q", u"/w/a\n    /w/b",
                                             kPrefix + u"cd ''/w/a''')\">" + cd + u"</a>"}));
    // No folder: plain text, nothing read past the list.
    const auto none = getItemNoLongerOnPathMessageOnlyCD(u"f.q", {});
    EXPECT_EQ(argsOf(none), (std::vector<u16>{u"f.q", u"", cd}));
    const HotLinks off(false);
    EXPECT_EQ(fl::i18n::MessageCatalog::get_message(
                  getItemNoLongerOnPathMessageOnlyCD(u"f.q", {u"/w/a"})),
              u"\"f.q\" is no longer on the search path. It is found in:\n    /w/a\nChange the "
              u"current folder.");
}

// A settings root whose history names the folders.
struct History {
    // Stores the folders as a session value on a fresh root and installs that root for the current
    // context, where the search looks it up.
    explicit History(std::vector<u16> folders) {
        auto root = settings::core::Settings::createRoot();
        settings::core::addFactoryTree(*root);
        root->getSettingsByFullName("orvane.desktop.currentfolder")
            ->set("History", folders, "session");
        settings::in_orvane::setSettingsRoot(ovutil::contextmgr::ContextRegistry::getOvrID(), root);
    }
    // Without the reset, later tests would search this history.
    ~History() { settings::in_orvane::resetSettingsRoots(); }
};

// Folders a, b (the current one), B, c with files and a folder named f.q.
struct Tree {
    TempDir dir;
    u16 a, b, upperB, c, d;
    Tree() {
        // "b" and "B" must be two folders, so the tree needs a file system that respects case.
        for (const char* f : {"a", "b", "B", "c", "d"}) {
            fstest::makeDir(dir.path(f));
        }
        writeFile(dir.path("a/f.q"));
        writeFile(dir.path("a/g.Q"));
        writeFile(dir.path("b/f.q"));
        writeFile(dir.path("B/f.q"));
        fstest::makeDir(dir.path("c/f.q"));  // a folder of that name
        writeFile(dir.path("d/F.q"));
        writeFile(dir.path("d/f.txt"));
        a = fl::i18n::to_ustring(dir.path("a"));
        b = fl::i18n::to_ustring(dir.path("b"));
        upperB = fl::i18n::to_ustring(dir.path("B"));
        c = fl::i18n::to_ustring(dir.path("c"));
        d = fl::i18n::to_ustring(dir.path("d"));
        // The search leaves out the current folder, so t.b appears in no expected result although
        // b/f.q exists.
        std::filesystem::current_path(dir.path("b"));
    }
};

const std::function<bool()> kNever = [] { return false; };

TEST(GetItemsFromDirectoryHistory, Searches) {
    Tree t;
    // The last folder does not exist; it must be passed over without disturbing the other results.
    const History history({t.a, t.b, t.upperB, t.c, t.d, t.a + u"/missing"});
    struct Case {
        u16 item;
        std::vector<const char16_t*> extensions;
        bool exact;
        std::vector<u16> folders;
    };
    // Results follow the order of the history, not of the extensions: with ".txt" listed before
    // ".q", folder d still comes last, through f.txt. Extensions respect case, so ".Q" finds g.Q
    // but not f.q.
    const Case cases[] = {
        // No extensions: a file of that name (c holds a folder f.q); b is current.
        {u"f.q", {}, false, {t.a, t.upperB}},
        // With extensions, c's folder f.q counts; d's F.q does not match "f.*".
        {u"f.*", {u".q"}, false, {t.a, t.upperB, t.c}},
        {u"f.*", {u".Q"}, false, {}},
        {u"g.*", {u".Q"}, false, {t.a}},
        {u"f.*", {u".txt", u".q"}, false, {t.a, t.upperB, t.c, t.d}},
        // Exact names: the extension of "f.*" is ".*" here (with its dot), not
        // "*", so the whole name is compared and no entry is named "f.*".
        {u"f.*", {u".q"}, true, {}},
        {u"F.q", {}, true, {t.d}},
        {u"nothing.q", {}, false, {}},
        {u"f*.q", {}, false, {}},  // a stem with "*": no search at all
    };
    for (const Case& c : cases) {
        EXPECT_EQ(getItemsFromDirectoryHistory(c.item, c.extensions, c.exact, kNever), c.folders)
            << fl::i18n::to_string(c.item);
    }
}

TEST(GetItemsFromDirectoryHistory, WildStemTouchesNoInterruptState) {
    const History history({u"/nowhere"});
    // Both flags are given values that a real search would disturb, so finding them unchanged
    // shows that the call returned before touching them.
    utSetInterruptEnabled(false);
    utSetInterruptPending(true);
    EXPECT_TRUE(getItemsFromDirectoryHistory(u"*.q", {}, false, {}).empty());  // stop never asked
    EXPECT_FALSE(utIsInterruptEnabled());
    EXPECT_TRUE(utIsInterruptPending());
    // A flag left pending would interrupt the next search in this process.
    utSetInterruptPending(false);
}

TEST(GetItemsFromDirectoryHistory, NoHistoryOrNoStoreIsEmpty) {
    // A null root stands for having no settings at all; after the reset below, the factory
    // settings answer with an empty history.
    settings::in_orvane::setSettingsRoot(ovutil::contextmgr::ContextRegistry::getOvrID(), nullptr);
    EXPECT_TRUE(getItemsFromDirectoryHistory(u"f.q", {}, false, kNever).empty());
    settings::in_orvane::resetSettingsRoots();
    EXPECT_TRUE(getItemsFromDirectoryHistory(u"f.q", {}, false, kNever).empty());  // factory: none
}

std::vector<std::string> recoveryRecords(const foundation::log::CaptureSink& capture) {
    std::vector<std::string> out;
    for (const auto& r : capture.records()) {
        // Keeps only records from this channel with the type the logging guard switches on, so
        // other output cannot disturb the comparison.
        if (r.channel == "services::io::filesystemSharedFcns" && r.type == 512 &&
            r.text.starts_with("Error Recovery ")) {
            out.push_back(r.text);
        }
    }
    return out;
}

struct Logging {
    Logging() {
        foundation::log::local::admin::get()->set_spec("services::io::filesystemSharedFcns=512");
    }
    ~Logging() { foundation::log::local::admin::get()->set_spec(""); }
};

TEST(GetItemsFromDirectoryHistory, StopGivesUpAndLogs) {
    Tree t;
    const History history({t.a});
    const Logging logging;
    foundation::log::CaptureSink capture;
    // Starts disabled here and enabled in the interrupt test; between them they show that the
    // search puts back whichever value it found.
    utSetInterruptEnabled(false);
    // The stop function answers true the first time it is asked, so the result is empty although
    // a/f.q would match.
    EXPECT_TRUE(getItemsFromDirectoryHistory(u"f.q", {}, false, [] { return true; }).empty());
    EXPECT_EQ(recoveryRecords(capture), std::vector<std::string>{"Error Recovery timed out."});
    EXPECT_FALSE(utIsInterruptEnabled());
    // The search given up is still held, because its work may not have ended when the call
    // returns.
    EXPECT_EQ(detail::abandonedSearchCount(), 1u);
    // A second give-up drops the first search once it has finished.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    // The wait gives the first search time to finish. This call then drops it and adds its own, so
    // the count is 1 - 1 + 1 = 1.
    EXPECT_TRUE(getItemsFromDirectoryHistory(u"f.q", {}, false, [] { return true; }).empty());
    EXPECT_EQ(detail::abandonedSearchCount(), 1u);
}

TEST(GetItemsFromDirectoryHistory, InterruptGivesUpAndLogs) {
    Tree t;
    const History history({t.a});
    const Logging logging;
    foundation::log::CaptureSink capture;
    utSetInterruptEnabled(true);
    // Set before the call, so the search finds the interrupt waiting and gives up; kNever rules
    // out the stop function as the cause.
    utSetInterruptPending(true);
    EXPECT_TRUE(getItemsFromDirectoryHistory(u"f.q", {}, false, kNever).empty());
    EXPECT_EQ(recoveryRecords(capture),
              std::vector<std::string>{"Error Recovery interrupted by Ctrl-C."});
    EXPECT_FALSE(utIsInterruptPending());  // taken
    EXPECT_TRUE(utIsInterruptEnabled());
}

TEST(GetItemsFromDirectoryHistory, AThrowingStopRestoresAndStopsTheSearch) {
    Tree t;
    const History history({t.a});
    utSetInterruptEnabled(false);
    // Calling the empty stop function throws inside the search. The interrupt setting must be
    // restored on that way out too.
    EXPECT_THROW((void)getItemsFromDirectoryHistory(u"f.q", {}, false, {}), std::bad_function_call);
    EXPECT_FALSE(utIsInterruptEnabled());
}

TEST(GetItemsFromDirectoryHistory, TheSearchKeepsItsOwnExtensionTexts) {
    Tree t;
    const History history({t.a, t.upperB});
    std::vector<u16> texts{u".q"};
    // The pointer leads into texts[0] and dies with it, so a search that outlives the call needs
    // copies of the extensions.
    std::vector<const char16_t*> pointers{texts[0].c_str()};
    std::atomic<int> asked{0};
    // Give up at once, then let the caller's texts go while the search runs.
    EXPECT_TRUE(
        getItemsFromDirectoryHistory(u"f.*", pointers, false, [&] { return ++asked > 0; }).empty());
    texts.clear();
    pointers.clear();
    // Leaves the abandoned search time to run while the caller's strings are already gone.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_EQ(getItemsFromDirectoryHistory(u"f.*", {u".q"}, false, kNever),
              (std::vector<u16>{t.a, t.upperB}));
}

TEST(FindMatchingEntries, CancelledAndUnreadable) {
    Tree t;
    // The folder and the name pattern come as one path, and the results are bare names. Folder a
    // also holds g.Q, which the pattern leaves out.
    EXPECT_EQ(detail::findMatchingEntries(t.a + u"/f.*", false, kNever), std::vector<u16>{u"f.q"});
    // The same pattern matches when not cancelled, so the empty result comes from the stop
    // function alone.
    EXPECT_TRUE(detail::findMatchingEntries(t.a + u"/f.*", false, [] { return true; }).empty());
    EXPECT_TRUE(detail::findMatchingEntries(t.a + u"/none/f.q", false, kNever).empty());
    EXPECT_TRUE(detail::findMatchingEntries(u"f.q", false, kNever).empty());  // no folder
}

}  // namespace
