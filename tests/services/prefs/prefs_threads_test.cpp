/*
 * Runs the preference getters on two threads at once inside a temporary home. One test checks that
 * the references and buffers handed out belong to the calling thread, the other that reads and
 * rewrites of one legacy file never show a damaged entry. A lambda given the thread's index
 * records trouble in its own element of a two-string vector, so the threads share no string, and
 * the main thread reads both after the joins.
 */
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include <services/prefs/preferences.hpp>
#include <services/prefs/toolbox_cache.hpp>
#include <ut/malloc.hpp>

#include "prefs_support.hpp"

namespace {

using prefs_test::TempHome;

constexpr int kRounds = 200;

// Both threads ask all getters at once; each keeps its own answers.
TEST(PrefsThreads, AnswersArePerThread) {
    TempHome home;
    const std::string local = home.localSettings().string();
    prefs_test::writeFile(home.preferences() / "orvane.prf",
                          "x=I5\nGeneralUseToolboxCacheDiag=Btrue\n");
    const char* mainOld = svGetToolboxCacheFileOld(false);
    const std::string mainCopy = mainOld;
    const std::u16string* mainSlot = &svGetLocalSettingsDirectory();
    std::vector<std::string> failures(2);
    auto run = [&](int t) {
        const std::u16string* slot = nullptr;
        const char* buffer = nullptr;
        for (int i = 0; i < kRounds; ++i) {
            const std::u16string& folder = svGetLocalSettingsDirectory();
            // Thread 0 asks for the name with "-ovr-" and thread 1 for the one without, so a
            // buffer used by both would show the other's text.
            const char* full = svGetToolboxCacheFileOld(t == 0);
            char* value = svGetPref("x");
            if (folder != fl::i18n::to_ustring(local) || std::string(value ? value : "") != "I5" ||
                std::string(full).rfind(local + "/toolbox_cache-", 0) != 0 ||
                (t == 0) != (std::string(full).find("-ovr-") != std::string::npos)) {
                failures[t] = "wrong answer";
            }
            utFree(value);
            // The first round has no earlier addresses, hence the null tests. Later rounds must
            // see the same ones again, and never those of the main thread.
            if ((slot && slot != &folder) || (buffer && buffer != full) || &folder == mainSlot ||
                full == mainOld) {
                failures[t] = "slot shared";
            }
            slot = &folder;
            buffer = full;
        }
    };
    std::thread a(run, 0), b(run, 1);
    a.join();
    b.join();
    EXPECT_EQ(failures[0], "");
    EXPECT_EQ(failures[1], "");
    EXPECT_EQ(std::string(mainOld), mainCopy);
}

// Two threads rewrite entries of the legacy file while both read it.
TEST(PrefsThreads, SetAndGetAtOnce) {
    TempHome home;
    const auto file = home.preferences() / "orvane.prf";
    prefs_test::writeFile(file, "a=I0000\nb=I0000\n");
    std::vector<std::string> failures(2);
    auto run = [&](int t) {
        const char* name = t == 0 ? "a" : "b";
        for (int i = 0; i < kRounds; ++i) {
            svSetPref(name, i);
            char* value = svGetPref(t == 0 ? "b" : "a");
            // The seeded I0000 has five characters, and each rewritten value must keep that
            // length.
            if (!value || std::string(value).size() != 5) {
                failures[t] = "entry lost or torn";
            }
            utFree(value);
        }
    };
    std::thread a(run, 0), b(run, 1);
    a.join();
    b.join();
    EXPECT_EQ(failures[0], "");
    EXPECT_EQ(failures[1], "");
    // Updates of the file from two threads are not coordinated: each rewrite
    // is whole, but one thread's may replace the other's.
    const std::string text = prefs_test::readFile(file);
    // All values being equally long, the size holds whichever thread's rewrite came last.
    EXPECT_EQ(text.size(), std::string("a=I0000\nb=I0000\n").size());
}

}  // namespace
