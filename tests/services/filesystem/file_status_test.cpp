// Status records and the access codes, in the narrow and the UTF-16 form.

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include <services/filesystem/file_status.hpp>

#include "fs_support.hpp"

namespace {

using namespace fstest;
using fs::path_style;
using fs::path_style_context;
using fs::testing::operation;

// Asks for status records and access codes about files in a temporary folder, through the narrow
// and the UTF-16 calls, and checks that both answer as expected. Names are relative, so the tests
// count on the temporary folder being the current one. Faults injected for a scope replace the
// system's answer to access or status questions, and a path-style guard switches to the Windows
// rules, so that errors and drive names can be tried anywhere.
class FileStatus : public testing::Test {
  protected:
    TempDir dir;

    // Both forms of the status question on one name.
    static std::pair<int, int> statusOf(const std::string& name, QFstat& narrow, QFstat& wide) {
        // Values that no test expects, so a field the call failed to write would show up in the
        // comparison.
        narrow = wide = QFstat{-5, 7, 9};
        // Braces evaluate from left to right: the narrow call comes first, and its result is the
        // first of the pair.
        return {ioGetFileStatus(name.c_str(), &narrow),
                ioGetFileStatus(fl::i18n::to_ustring(name), &wide)};
    }
    static void setTime(const std::string& name, time_t seconds, long nanoseconds) {
        // The two entries are the access and the modification time; both get the same moment.
        const struct timespec times[2] = {{seconds, nanoseconds}, {seconds, nanoseconds}};
        ASSERT_EQ(utimensat(AT_FDCWD, name.c_str(), times, 0), 0);
    }
};

void expectRecord(const QFstat& s, std::int32_t time, std::int32_t folder, std::uint64_t size) {
    EXPECT_EQ(s.modificationTime, time);
    EXPECT_EQ(s.isDirectory, folder);
    EXPECT_EQ(s.size, size);
}

TEST_F(FileStatus, FolderHasTheFlagAndSizeZero) {
    makeDir("sub");
    setTime("sub", 1000, 0);
    QFstat narrow, wide;
    EXPECT_EQ(statusOf("sub", narrow, wide), std::make_pair(0, 0));
    expectRecord(narrow, 1000, 1, 0);
    expectRecord(wide, 1000, 1, 0);
}

TEST_F(FileStatus, SizeOfFiveGigabytesIsExact) {
    const int fd = ::open("big", O_CREAT | O_WRONLY, 0644);
    ASSERT_GE(fd, 0);
    // The size is above 2^32 (4294967296); kept in 32 bits it would come back as 705032704.
    ASSERT_EQ(::ftruncate(fd, 5000000000LL), 0);  // sparse: takes no space
    ::close(fd);
    // Set after the resize, because changing the length also updates the modification time.
    setTime("big", 1700000000, 0);
    QFstat narrow, wide;
    EXPECT_EQ(statusOf("big", narrow, wide), std::make_pair(0, 0));
    expectRecord(narrow, 1700000000, 0, 5000000000ULL);
    expectRecord(wide, 1700000000, 0, 5000000000ULL);
}

TEST_F(FileStatus, TimesTruncateTowardZeroOnBothSidesOf1970) {
    writeFile("after");
    writeFile("before");
    setTime("after", 1, 900000000);    // 1970-01-01 00:00:01.9
    // Stored as -1 s plus half a second, which is -0.5. Truncating toward zero gives 0, where the
    // seconds field alone would give -1.
    setTime("before", -1, 500000000);  // 1969-12-31 23:59:59.5
    QFstat narrow, wide;
    statusOf("after", narrow, wide);
    EXPECT_EQ(narrow.modificationTime, 1);
    EXPECT_EQ(wide.modificationTime, 1);
    statusOf("before", narrow, wide);
    EXPECT_EQ(narrow.modificationTime, 0);
    EXPECT_EQ(wide.modificationTime, 0);
    // A whole number of seconds has nothing to truncate and keeps its negative value.
    setTime("before", -3601, 0);
    statusOf("before", narrow, wide);
    EXPECT_EQ(narrow.modificationTime, -3601);
    EXPECT_EQ(wide.modificationTime, -3601);
}

TEST_F(FileStatus, MissingNameStoresTheNotTakenRecord) {
    QFstat narrow, wide;
    EXPECT_EQ(statusOf("none", narrow, wide), std::make_pair(-1, -1));
    // A failed call still writes the record: the time becomes kNotTaken, the largest 32-bit signed
    // value, and the other fields become 0.
    expectRecord(narrow, 2147483647, 0, 0);
    expectRecord(wide, 2147483647, 0, 0);
    EXPECT_EQ(QFstat::kNotTaken, 2147483647);
    // A high surrogate without its partner is not valid UTF-16, and the call answers as it does
    // for a missing name.
    EXPECT_EQ(ioGetFileStatus(std::u16string(u"bad\xD800"), &wide), -1);
    expectRecord(wide, 2147483647, 0, 0);
}

TEST_F(FileStatus, NameBeginningWithAColonFillsTheRecordButFailsInTheWindowsStyle) {
    writeFile(":x", "12");
    setTime(":x", 50, 0);
    QFstat s;
    EXPECT_EQ(ioGetFileStatus(":x", &s), 0);
    path_style_context windows(path_style::windows);
    EXPECT_EQ(ioGetFileStatus(":x", &s), -1);
    // After the failed call the record holds the file's real time and size, not the not-taken
    // values, so the result code has to be checked as well.
    expectRecord(s, 50, 0, 2);
    EXPECT_EQ(ioIsDirAccessible(":x"), 5);
}

TEST_F(FileStatus, NarrowAccessCodes) {
    makeDir("sub");
    writeFile("f.txt");
    // The folder question answers 1 for a folder, 2 for something that is not one, 3 when access
    // is denied, 4 when the name is missing and 5 for other errors. The file question uses 7 for
    // readable.
    EXPECT_EQ(ioIsDirAccessible("sub"), 1);
    EXPECT_EQ(ioIsDirAccessible("f.txt"), 2);
    EXPECT_EQ(ioIsDirAccessible("none"), 4);
    EXPECT_EQ(ioIsDirAccessible("f.txt/x"), 4);  // a part of the path is no folder
    EXPECT_EQ(ioIsFileReadable("f.txt"), 7);
    EXPECT_EQ(ioIsFileReadable("sub"), 7);  // a readable folder is readable
    EXPECT_EQ(ioIsFileReadable("none"), 4);
    {
        // Applies to this one name and ends with the block, before the fault without a name below
        // is set.
        Fault fault(operation::access, EACCES, "f.txt");
        EXPECT_EQ(ioIsDirAccessible("f.txt"), 3);
        EXPECT_EQ(ioIsFileReadable("f.txt"), 3);
    }
    Fault fault(operation::access, EIO);
    EXPECT_EQ(ioIsDirAccessible("sub"), 5);
    EXPECT_EQ(ioIsFileReadable("sub"), 5);
}

TEST_F(FileStatus, NarrowFolderQuestionDropsOneTrailingBackslashAndCompletesADrive) {
    makeDir("sub");
    path_style_context windows(path_style::windows);
    EXPECT_EQ(ioIsDirAccessible("sub\\"), 1);
    EXPECT_EQ(ioIsDirAccessible("sub"), 1);
    EXPECT_EQ(ioIsDirAccessible("C:"), 1);  // the root of drive C
    EXPECT_EQ(ioIsDirAccessible("D:"), 4);  // no such drive here
    // Only one backslash is dropped; the name that remains still ends in one and still leads to
    // the folder.
    EXPECT_EQ(ioIsDirAccessible("sub\\\\"), 1);
}

TEST_F(FileStatus, WideAccessCodes) {
    makeDir("sub");
    writeFile("f.txt");
    EXPECT_EQ(ioIsDirAccessible(u"sub"), 1);
    EXPECT_EQ(ioIsDirAccessible(u"f.txt"), 2);
    EXPECT_EQ(ioIsDirAccessible(u"none"), 4);
    // Text that cannot be converted counts as a missing name, not as an error.
    EXPECT_EQ(ioIsDirAccessible(std::u16string(u"bad\xD800")), 4);
    EXPECT_EQ(ioIsFileReadable(u"f.txt"), 7);
    EXPECT_EQ(ioIsFileReadable(u"none"), 4);
    {
        // Not readable, and existence cannot be told either (access denied):
        // 3; the file question says 3 whether or not the name exists.
        Fault fault(operation::access, EACCES);
        EXPECT_EQ(ioIsDirAccessible(u"f.txt"), 3);
        EXPECT_EQ(ioIsFileReadable(u"f.txt"), 3);
        EXPECT_EQ(ioIsFileReadable(u"none"), 3);
    }
    {
        Fault fault(operation::status, EIO);
        EXPECT_EQ(ioIsDirAccessible(u"sub"), 5);  // readable, but no status
    }
    Fault fault(operation::access, EIO);
    EXPECT_EQ(ioIsFileReadable(u"f.txt"), 5);
    // An error other than denied access gives 5 here, although the same file without the fault
    // gives 2.
    EXPECT_EQ(ioIsDirAccessible(u"f.txt"), 5);
}

TEST_F(FileStatus, WideFolderQuestionIsThreeWhenTheNameExistsButCannotBeRead) {
    writeFile("f.txt");
    // Only the read question fails; the existence question answers.
    struct ReadOnlyFault {
        static int answer(operation op, std::string_view) {
            static int calls = 0;
            // The count rises only for access questions, because the operation is tested first.
            // The first gets EACCES and later ones succeed, so the name reads as present but
            // unreadable.
            return op == operation::access && calls++ == 0 ? EACCES : 0;
        }
    };
    // The hook is a plain function pointer and cannot carry state, which is why the count is a
    // static inside the function.
    fs::testing::set_fault(&ReadOnlyFault::answer);
    EXPECT_EQ(ioIsDirAccessible(u"f.txt"), 3);
    // No guard object removes this hook, so it must be cleared here or it would stay set for later
    // tests.
    fs::testing::set_fault(nullptr);
}

}  // namespace
