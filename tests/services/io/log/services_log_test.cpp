// The services log: its destinations, their names, opening and releasing.

#include <services/io/log/services_log.hpp>

#include <gtest/gtest.h>
#include <unistd.h>

#include <string>

#include <ovutil/io/RecordStreams.hpp>
#include <services/io/streams/uout.hpp>

#include "services/filesystem/fs_support.hpp"
#include "support/vm.hpp"

namespace {

using testsupport::readFile;

void show(const std::u16string& text) {
    services::io::uout out;
    out << text;
    // Flushed here so that callers can release the log or read its file straight afterwards.
    out.flush();
}

TEST(ServicesLog, NamesReadLikeShellRedirections) {
    struct Case {
        bool toError;
        bool toFile;
        bool append;
        const char* name;
    };
    // The append flag shows only in the choice between one and two angle brackets, and standard
    // error comes before the file.
    const Case cases[] = {
        {false, false, false, ""},
        {true, false, false, "stderr"},
        {false, true, false, ">log.txt"},
        {false, true, true, ">>log.txt"},
        {true, true, true, "stderr>>log.txt"},
        {true, true, false, "stderr>log.txt"},
    };
    for (const Case& c : cases) {
        // Drops the choices of the row before; otherwise "stderr" of the second row would still
        // stand in front of ">log.txt" in the third.
        svReleaseLog();
        if (c.toError) {
            svLogToError();
        }
        if (c.toFile) {
            svLogToFile(u"log.txt", c.append);
        }
        EXPECT_EQ(svGetLogFileName(), c.name);
        EXPECT_EQ(svIsLoggingEnabled(), c.toError || c.toFile);
    }
}

TEST(ServicesLog, OpenWithoutAChoiceAnswersNotEnabled) {
    EXPECT_EQ(svOpenLog(), kSvLogNotEnabled);
    // Pins the number itself: a changed constant would still pass the line above.
    EXPECT_EQ(svOpenLog(), -1);
    EXPECT_FALSE(ovutil::io::GetLogStreamPtr());
}

TEST(ServicesLog, AFileIsEmptiedOrAppendedToAndGetsTheShownText) {
    fstest::TempDir dir;
    testsupport::ActiveVm vm;
    // Old content, so that opening without append is seen to empty the file.
    fstest::writeFile(dir.path("log.txt"), "old\n");
    // The name is relative but is read back through dir.path, so the test relies on TempDir being
    // the working directory.
    svLogToFile(u"log.txt", false);
    ASSERT_EQ(svOpenLog(), 0);
    // U+00E9 goes in as one UTF-16 unit and is expected in the file as the two UTF-8 bytes C3 A9.
    show(u"first \u00E9\n");
    svReleaseLog();
    EXPECT_EQ(readFile(dir.path("log.txt")), "first \xC3\xA9\n");
    // Releasing forgets the choice as well as the stream, so another open answers -1 until a
    // destination is chosen again.
    EXPECT_FALSE(svIsLoggingEnabled());
    EXPECT_EQ(svGetLogFileName(), "");
    EXPECT_FALSE(ovutil::io::GetLogStreamPtr());
    EXPECT_EQ(svOpenLog(), -1);

    svLogToFile(u"log.txt", true);
    ASSERT_EQ(svOpenLog(), 0);
    show(u"second\n");
    svReleaseLog();
    // Shown after the release, so it must be absent from the file.
    show(u"not logged\n");
    EXPECT_EQ(readFile(dir.path("log.txt")), "first \xC3\xA9\nsecond\n");
}

TEST(ServicesLog, AFailedOpenAnswersItsOwnCodeAndChangesNothing) {
    fstest::TempDir dir;
    svLogToFile(u"log.txt", false);
    ASSERT_EQ(svOpenLog(), 0);
    // Kept to show that the failed open below leaves this same stream installed.
    const ovutil::io::RecordStreamPtr installed = ovutil::io::GetLogStreamPtr();
    ASSERT_TRUE(installed);
    // The directory does not exist, so the file cannot be created. The new choice still stands
    // afterwards, as the name shows, while the stream remains the old one.
    svLogToFile(u"missing/log.txt", true);
    EXPECT_EQ(svOpenLog(), kSvLogOpenFailed);
    EXPECT_TRUE(svIsLoggingEnabled());
    EXPECT_EQ(svGetLogFileName(), ">>missing/log.txt");
    EXPECT_EQ(ovutil::io::GetLogStreamPtr(), installed);
    svReleaseLog();
}

TEST(ServicesLog, StandardErrorAloneLogsToADuplicate) {
    testsupport::ActiveVm vm;
    svLogToError();
    ASSERT_EQ(svOpenLog(), 0);
    EXPECT_TRUE(ovutil::io::GetLogStreamPtr());
    svReleaseLog();
    // The duplicate is closed, standard error itself stays open.
    EXPECT_EQ(::write(STDERR_FILENO, "", 0), 0);
}

TEST(ServicesLog, FileAndStandardErrorRedirectStandardErrorIntoTheFile) {
    fstest::TempDir dir;
    testsupport::ActiveVm vm;
    // Opening the log points descriptor 2 of the whole process at the file; this copy brings the
    // real one back afterwards.
    const int savedError = ::dup(STDERR_FILENO);
    svLogToFile(u"both.txt", false);
    // Chosen after the file here, yet the name still begins with "stderr".
    svLogToError();
    EXPECT_EQ(svGetLogFileName(), "stderr>both.txt");
    ASSERT_EQ(svOpenLog(), 0);
    show(u"logged\n");
    // Without this flush the logged text could still be buffered when the raw write below goes
    // straight to the descriptor, and the two lines could land in the other order.
    ovutil::io::GetLogStreamPtr()->flush();
    ASSERT_EQ(::write(STDERR_FILENO, "raw\n", 4), 4);
    svReleaseLog();
    ::dup2(savedError, STDERR_FILENO);
    ::close(savedError);
    EXPECT_EQ(readFile(dir.path("both.txt")), "logged\nraw\n");
}

TEST(ServicesLog, ReopeningFlushesAndReplacesTheStream) {
    fstest::TempDir dir;
    testsupport::ActiveVm vm;
    svLogToFile(u"a.txt", false);
    ASSERT_EQ(svOpenLog(), 0);
    show(u"into a\n");
    svLogToFile(u"b.txt", false);
    ASSERT_EQ(svOpenLog(), 0);
    // Read before any release, so the text can only be there because the second open flushed the
    // first stream.
    EXPECT_EQ(readFile(dir.path("a.txt")), "into a\n");
    show(u"into b\n");
    svReleaseLog();
    // Unchanged, so the later text went to b.txt alone.
    EXPECT_EQ(readFile(dir.path("a.txt")), "into a\n");
    EXPECT_EQ(readFile(dir.path("b.txt")), "into b\n");
}

}  // namespace
