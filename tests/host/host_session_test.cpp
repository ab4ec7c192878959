// A console-host session records itself in the diary.

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "services/filesystem/fs_support.hpp"

namespace {

using testsupport::readFile;

// The host built beside this test program.
std::string hostProgram() {
    // Resolved through the running executable, so the host is found whatever the current folder
    // is.
    return (std::filesystem::read_symlink("/proc/self/exe").parent_path() / "kqhost").string();
}

// Runs the host on `input`; its standard output and error land in files of
// the folder.
int runHost(const fstest::TempDir& dir, const std::string& input) {
    fstest::writeFile(dir.path("in.txt"), input);
    // Single quotes keep spaces and most shell characters in the paths literal, but a path holding
    // a single quote would break the command.
    const std::string command = "'" + hostProgram() + "' < '" + dir.path("in.txt") + "' > '" +
                                dir.path("out.txt") + "' 2> '" + dir.path("err.txt") + "'";
    // This is the raw status from system(), so 0 means that the shell ran and the host exited with
    // 0. Tests compare with 0 only.
    return std::system(command.c_str());
}

TEST(HostSession, DiaryOnShowValueDiaryOffLeavesTheSessionInTheFile) {
    fstest::TempDir dir;
    const std::string diary = dir.path("session/diary.txt");
    fstest::makeDir(dir.path("session"));
    // The literal is split before "e" because a hex escape takes every hex digit that follows it:
    // "\x9Fe" would be one oversized escape.
    ASSERT_EQ(runHost(dir,
                      "feature warningEventsOnly 1\n"
                      "diary " +
                          diary +
                          "\n"
                          "feature warningEventsOnly\n"
                          "gr\xC3\xBC\xC3\x9F"
                          "e\n"
                          "diary off\n"
                          "feature warningEventsOnly\n"),
              0);
    // The diary holds typed commands as well as normal and error output. It starts after the
    // command that opened it and ends with the "diary off" line itself.
    EXPECT_EQ(readFile(diary),
              "feature warningEventsOnly\n"
              "warningEventsOnly = 1\n"
              "gr\xC3\xBC\xC3\x9F"
              "e\n"
              "error: unknown command 'gr\xC3\xBC\xC3\x9F"
              "e'\n"
              "commands: cat, compact, diary, dir, exit, feature, format, more, prefdir, profile, "
              "sleep, threads, version, width, wrap, NAME = EXPR, NAME, EXPR\n"
              "diary off\n");
    // Setting the feature prints nothing. The two lines come from the query before "diary off" and
    // the one after it, so output reaches the console whether or not a diary is open.
    EXPECT_EQ(readFile(dir.path("out.txt")), "warningEventsOnly = 1\nwarningEventsOnly = 1\n");
}

TEST(HostSession, DiaryCommandErrorsPrintTheirIdentifier) {
    fstest::TempDir dir;
    fstest::makeDir(dir.path("folder"));
    // Both commands fail, yet the exit status stays 0: errors in a session do not end it.
    ASSERT_EQ(runHost(dir, "diary " + dir.path("folder") + "\ndiary a b\n"), 0);
    EXPECT_EQ(readFile(dir.path("err.txt")), "ORVANE:fileio:pathIsADirectory: Unable to use \"" +
                                                 dir.path("folder") +
                                                 "\" as a file: it is a folder.\n"
                                                 "error: cannot understand 'diary a b'\n");
}

TEST(HostSession, DiaryAloneTogglesTheDefaultFileInTheCurrentFolder) {
    fstest::TempDir dir;
    ASSERT_EQ(runHost(dir, "diary\nthreads 1\nthreads\ndiary\n"), 0);
    EXPECT_EQ(readFile(dir.path("out.txt")), "1\n1\n");
    // runHost does not change folder, so this relies on the host starting in the temporary one.
    // The opening "diary" is not recorded, the closing one is.
    EXPECT_EQ(readFile(dir.path("diary")), "threads 1\n1\nthreads\n1\ndiary\n");
}

TEST(HostSession, ADiaryThatCannotBeWrittenIsReportedOnceAndTheSessionGoesOn) {
    fstest::TempDir dir;
    // On Linux, /dev/full can be opened but refuses every write with "no space left", so the
    // failure appears only once text is written.
    ASSERT_EQ(runHost(dir, "diary /dev/full\nx = 1:5\nthreads 1\nthreads\ndiary off\nthreads\n"),
              0);
    EXPECT_EQ(readFile(dir.path("out.txt")),
              "\nx =\n\n     1     2     3     4     5\n\n1\n1\n1\n");
    // Several later commands also had text for the diary, so a single message shows that the
    // report is not repeated.
    EXPECT_EQ(readFile(dir.path("err.txt")),
              "ORVANE:fileio:diaryWriteFailed: Could not write to the diary file \"/dev/full\": No "
              "space left on device. Text shown meanwhile is missing from it.\n");
}

// Names whose bytes are not UTF-8 reach their own files: cat reads one, a
// code file is read by its name, and the diary is made under the name given.
TEST(HostSession, NamesThatAreNotUtf8ReachTheirOwnFiles) {
    fstest::TempDir dir;
    // The bytes 0xFF, 0xFE and 0xFD never occur in UTF-8, so these names survive only if they are
    // carried through unchanged.
    fstest::writeFile(dir.path("bad\xFF.txt"), "plain\n");
    fstest::writeFile(dir.path("code\xFE.q"), "x = 1;\n");
    ASSERT_EQ(runHost(dir, "cat " + dir.path("bad\xFF.txt") + "\ncat " + dir.path("code\xFE.q") +
                               "\ndiary " + dir.path("d\xFD") + "\nthreads 1\ndiary off\n"),
              0);
    EXPECT_EQ(readFile(dir.path("err.txt")), "");
    EXPECT_EQ(readFile(dir.path("out.txt")), "plain\nx = 1;\n1\n");
    EXPECT_EQ(readFile(dir.path("d\xFD")), "threads 1\n1\ndiary off\n");
    // EF BF BD is U+FFFD in UTF-8, the name the diary would have got if the bad byte had been
    // replaced during conversion.
    EXPECT_FALSE(std::filesystem::exists(dir.path("d\xEF\xBF\xBD")));
}

}  // namespace
