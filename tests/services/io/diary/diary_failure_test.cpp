// The diary whose file cannot be written: each run of failures is reported
// once on the error stream, and the session goes on.

#include <services/io/diary/diary.hpp>

#include <gtest/gtest.h>
#include <sys/resource.h>

#include <csignal>
#include <fstream>
#include <string>

#include <boost/make_shared.hpp>

#include <ox/warnings.hpp>
#include <services/io/streams/OVStream.hpp>
#include <services/io/streams/OVStringSink.hpp>
#include <services/io/streams/uout.hpp>

#include "services/filesystem/fs_support.hpp"
#include "support/vm.hpp"

namespace {

using testsupport::readFile;

using fstest::TempDir;

std::string report(const std::string& name, const std::string& reason) {
    return "ORVANE:fileio:diaryWriteFailed: Could not write to the diary file \"" + name +
           "\": " + reason + ". Text shown meanwhile is missing from it.\n";
}

// What reaches the error stream while the object lives.
class ErrorText {
  public:
    ErrorText() : fSink(boost::make_shared<services::io::OVStringSink>()) {
        services::io::OVStream::OVErr().push(fSink);
    }
    ~ErrorText() { services::io::OVStream::OVErr().pop(); }
    std::string text() const { return fSink->getString(); }

  private:
    boost::shared_ptr<services::io::OVStringSink> fSink;
};

// More than the diary's byte buffer holds, so each write reaches the file.
const std::u16string kLongLine = std::u16string(5000, u'x') + u"\n";

// Files of this process may grow to `bytes` only; beyond, writes fail with
// EFBIG instead of raising SIGXFSZ.
void limitFileSize(rlim_t bytes) {
    std::signal(SIGXFSZ, SIG_IGN);
    rlimit limit{};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &limit), 0);
    limit.rlim_cur = bytes;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &limit), 0);
}

TEST(DiaryFailure, AFullDeviceIsReportedOnceWhenTheDiaryCloses) {
    TempDir dir;
    testsupport::ActiveVm vm;
    matrix::detail::clear_warning_records();
    ErrorText err;
    nmDiaryFcn(u"/dev/full");
    ASSERT_TRUE(nmIsDiaryEnabled());
    nmDiaryPutUstr(u"x = 1:5\n");
    EXPECT_EQ(err.text(), "");  // still in the diary's buffer
    nmDiaryFcn(u"off");
    EXPECT_FALSE(nmIsDiaryEnabled());
    const std::string expected = report("/dev/full", "No space left on device");
    EXPECT_EQ(err.text(), expected);
    const auto warnings = matrix::detail::warning_records();
    ASSERT_EQ(warnings.size(), 1u);
    EXPECT_EQ(warnings[0].id, "ORVANE:fileio:diaryWriteFailed");
    EXPECT_EQ(warnings[0].message + "\n", expected);
    // The session goes on: a diary on a good file records again.
    nmDiaryFcn(u"good.txt");
    nmDiaryPutUstr(u"recorded\n");
    nmDiaryFcn(u"off");
    EXPECT_EQ(readFile(dir.path("good.txt")), "recorded\n");
    EXPECT_EQ(err.text(), expected);
}

TEST(DiaryFailure, ARunOfFailedWritesIsOneReport) {
    TempDir dir;
    testsupport::ActiveVm vm;
    ErrorText err;
    nmDiaryFcn(u"/dev/full");
    for (int i = 0; i < 4; ++i) {
        nmDiaryPutUstr(kLongLine);
    }
    const std::string expected = report("/dev/full", "No space left on device");
    EXPECT_EQ(err.text(), expected);  // reported at the first failed write
    nmDiaryFcn(u"off");
    EXPECT_EQ(err.text(), expected);
    // A new diary on the device starts a new run.
    nmDiaryFcn(u"on");
    nmDiaryFcn(u"off");
    EXPECT_EQ(err.text(), expected);  // nothing was written: nothing failed
    nmDiaryFcn(u"on");
    nmDiaryPutUstr(u"again\n");
    nmDiaryFcn(u"off");
    EXPECT_EQ(err.text(), expected + expected);
}

TEST(DiaryFailure, AFailureAfterWritesSucceededAgainIsReportedAgain) {
    TempDir dir;
    testsupport::ActiveVm vm;
    ErrorText err;
    nmDiaryFcn(u"d.txt");
    limitFileSize(100);
    nmDiaryPutUstr(kLongLine);
    nmDiaryPutUstr(kLongLine);
    const std::string expected = report("d.txt", "File too large");
    EXPECT_EQ(err.text(), expected);
    limitFileSize(RLIM_INFINITY);
    nmDiaryPutUstr(kLongLine);
    EXPECT_EQ(err.text(), expected);
    limitFileSize(100);
    nmDiaryPutUstr(kLongLine);
    EXPECT_EQ(err.text(), expected + expected);
    limitFileSize(RLIM_INFINITY);
    nmDiaryPutUstr(u"end\n");
    nmDiaryFcn(u"off");
    EXPECT_EQ(err.text(), expected + expected);
    // The file got its first 100 bytes and whatever was written while
    // writes succeeded: nothing of it is garbled.
    const std::string text = readFile(dir.path("d.txt"));
    EXPECT_EQ(text.substr(0, 100), std::string(100, 'x'));
    EXPECT_EQ(text.substr(text.size() - 4), "end\n");
}

// Text the command window shows reaches the diary through the platform's
// copier; a failure met there is reported at the next diary call, never from
// inside the copy (which would wait on itself).
TEST(DiaryFailure, AFailureInTheCommandWindowsCopyIsReportedAtTheNextDiaryCall) {
    TempDir dir;
    testsupport::ActiveVm vm;
    ErrorText err;
    nmDiaryFcn(u"/dev/full");
    {
        services::io::uout out;
        out << kLongLine;
        out.flush();
    }
    nmDiaryPutUstr(u"next line\n");
    const std::string expected = report("/dev/full", "No space left on device");
    EXPECT_EQ(err.text(), expected);
    nmDiaryFcn(u"off");
    EXPECT_EQ(err.text(), expected);
}

TEST(DiaryFailure, ControlCharactersOfTheNameAreShownAsEscapes) {
    TempDir dir;
    testsupport::ActiveVm vm;
    ErrorText err;
    nmDiaryFcn(u"a\x1b[31m");
    limitFileSize(0);
    nmDiaryPutUstr(kLongLine);
    limitFileSize(RLIM_INFINITY);
    nmDiaryFcn(u"off");
    EXPECT_EQ(err.text(), report("a\\x1b[31m", "File too large"));
}

// A machine ending with its diary on closes it; its streams end with it, so
// the process's standard error takes the report.
TEST(DiaryFailure, AMachineEndingWithAFailingDiaryReportsOnStandardError) {
    TempDir dir;
    testing::internal::CaptureStderr();
    {
        testsupport::ActiveVm vm;
        nmDiaryFcn(u"/dev/full");
        nmDiaryPutUstr(u"last words\n");
    }
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              report("/dev/full", "No space left on device"));
}

}  // namespace
