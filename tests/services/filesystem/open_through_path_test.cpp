// Opening by full path, the current folder or the host's search path, in
// both path styles: each case runs with POSIX names and with their Windows
// spellings ("C:\..." for "/...").

#include <cerrno>
#include <string>

#include <services/filesystem/filesystemSharedFcns.hpp>
#include <services/filesystem/search_path.hpp>

#include "fs_support.hpp"

namespace {

using namespace fstest;
using filesystemSharedFcns::openFileThroughFullPathOrCWDThenOVPath;
using fs::path_style;

// The host's wide search function: finds `wanted` as `answer`.
struct SearchPath {
    // Static because find is installed as a plain function pointer. The values outlive a test, so
    // each test has to start from a reset count.
    static inline int lookups = 0;
    static inline std::u16string wanted;
    static inline std::u16string answer;
    static bool find(const std::u16string& name, bool flag, std::u16string& found) {
        ++lookups;
        // A flagged question is counted but never answered, and a miss leaves the caller's found
        // name as it was.
        if (flag || name != wanted) {
            return false;
        }
        found = answer;
        return true;
    }
};

class OpenThroughPath : public testing::TestWithParam<path_style> {
  protected:
    TempDir dir;
    // Declared after dir, so it is destroyed first: the earlier style is back before the temporary
    // folder is cleaned up.
    fs::path_style_context style{GetParam()};
    // This text and the error 12345 are marks that tell an output left alone from one that was
    // written.
    std::u16string found = u"untouched";
    int error = 12345;

    void SetUp() override {
        SearchPath::lookups = 0;
        SearchPath::wanted.clear();
        // Only the second slot is filled. With wanted empty, each named lookup is a miss until a
        // test sets it.
        services::filesystem::setFindFirstFileNameFunctions(nullptr, &SearchPath::find);
    }
    void TearDown() override {
        services::filesystem::setFindFirstFileNameFunctions(nullptr, nullptr);
    }
    // An entry of the temporary folder as this style writes it.
    std::u16string at(const std::string& relative) const {
        return styled(GetParam(), dir.path(relative));
    }
    // A relative name gets no drive letter; only its separators change.
    std::u16string rel(const std::string& relative) const { return styled(GetParam(), relative); }
    std::FILE* open(const std::u16string& name, const char* mode, bool searchPathFirst = false) {
        return openFileThroughFullPathOrCWDThenOVPath(name, mode, found, error, searchPathFirst);
    }
    void expectUntouched() {
        EXPECT_EQ(found, u"untouched");
        EXPECT_EQ(error, 12345);
    }
    static void close(std::FILE* f) {
        // A failed ASSERT returns from this helper only, which keeps fclose away from a null
        // stream.
        ASSERT_NE(f, nullptr);
        std::fclose(f);
    }
};

TEST_P(OpenThroughPath, EmptyNameAndTrailingSeparatorOpenNothingAndWriteNothing) {
    makeDir("data");
    EXPECT_EQ(open(u"", "r"), nullptr);
    expectUntouched();
    EXPECT_EQ(open(at("data") + rel("/"), "r"), nullptr);
    expectUntouched();
    // The slash ends a folder name in the Windows style too, and "w" must not create anything.
    EXPECT_EQ(open(u"data/", "w"), nullptr);
    expectUntouched();
}

TEST_P(OpenThroughPath, EmbeddedNulIsRefused) {
    writeFile("f.txt");
    // The length of 8 is 5 for "f.txt", 1 for the NUL and 2 for ".q"; without it the string would
    // stop at the NUL. The existing f.txt is what a cut-off name would wrongly open.
    EXPECT_EQ(open(std::u16string(u"f.txt\0.q", 8), "r"), nullptr);
    EXPECT_EQ(error, EINVAL);
    EXPECT_EQ(found, u"untouched");
    EXPECT_EQ(SearchPath::lookups, 0);
}

TEST_P(OpenThroughPath, ReservedDeviceNameInTheWindowsStyle) {
    if (GetParam() == path_style::windows) {
        EXPECT_EQ(open(u"nul", "r"), nullptr);
        // The code for a device name, not an errno value.
        EXPECT_EQ(error, -1);
        EXPECT_EQ(found, u"untouched");
    } else {
        close(open(u"nul", "w"));  // an ordinary name here
        EXPECT_EQ(found, at("nul"));
    }
}

TEST_P(OpenThroughPath, FullPathWithSlashesOpensAndReportsTheNativeName) {
    makeDir("dir");
    writeFile("dir/f.txt", "abc");
    // In the Windows style this mixes a drive letter with forward slashes. The file must open, and
    // the found name must come back with backslashes.
    const std::u16string slashed = fl::i18n::to_ustring(
        GetParam() == path_style::windows ? "C:" + dir.path("dir/f.txt") : dir.path("dir/f.txt"));
    std::FILE* f = open(slashed, "r");
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(readAll(f), "abc");
    std::fclose(f);
    EXPECT_EQ(found, at("dir/f.txt"));
    EXPECT_EQ(SearchPath::lookups, 0);  // absolute: its absolute form is itself
}

TEST_P(OpenThroughPath, RelativeNameFallsBackToTheSearchPath) {
    // "x" is a real folder, so "lib/x/../f.q" also resolves on disk with its dots still in it.
    makeDir("lib/x");
    writeFile("lib/f.q", "code");
    SearchPath::wanted = u"f.q";
    SearchPath::answer = at("lib/x/../f.q");
    std::FILE* f = open(u"f.q", "r");
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(readAll(f), "code");
    std::fclose(f);
    EXPECT_EQ(found, at("lib/f.q"));  // the host's name with its dots handled
    // The current folder was tried first and had no f.q, which led to this single question.
    EXPECT_EQ(SearchPath::lookups, 1);
}

TEST_P(OpenThroughPath, WriteModesNeverAskTheSearchPath) {
    SearchPath::wanted = u"f.q";
    // No folder "elsewhere" exists, so following this answer would show in the found name and in
    // the missing local file.
    SearchPath::answer = at("elsewhere/f.q");
    close(open(u"f.q", "w"));
    EXPECT_TRUE(std::filesystem::exists(dir.path("f.q")));
    EXPECT_EQ(found, at("f.q"));
    // A folder in the way ends the write with EISDIR; it does not send the open on to the search
    // path.
    makeDir("g.q");
    EXPECT_EQ(open(u"g.q", "w"), nullptr);
    EXPECT_EQ(error, EISDIR);
    close(open(u"h.q", "a+"));
    EXPECT_EQ(SearchPath::lookups, 0);
}

TEST_P(OpenThroughPath, SearchPathFirstThenTheCurrentFolder) {
    writeFile("f.q", "here");
    makeDir("sub");
    // The host is asked first, but wanted is empty, so it misses and the current folder supplies
    // the file.
    std::FILE* f = open(rel("sub/../f.q"), "r", true);
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(readAll(f), "here");
    std::fclose(f);
    EXPECT_EQ(found, at("f.q"));  // the absolute name, dots removed
    EXPECT_EQ(SearchPath::lookups, 1);

    EXPECT_EQ(open(u"none.q", "r", true), nullptr);
    // In this order a complete miss empties the found name, whereas a failed open without the flag
    // keeps the name it tried.
    EXPECT_EQ(found, u"");
    EXPECT_EQ(error, ENOENT);
}

TEST_P(OpenThroughPath, SearchPathFirstTakesTheHostsFileOverTheCurrentFolder) {
    writeFile("f.q", "here");
    makeDir("lib");
    writeFile("lib/f.q", "lib");
    SearchPath::wanted = u"f.q";
    SearchPath::answer = at("lib/f.q");
    std::FILE* f = open(u"f.q", "r", true);
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(readAll(f), "lib");
    std::fclose(f);
    EXPECT_EQ(found, at("lib/f.q"));
    // Without the flag the current folder wins.
    f = open(u"f.q", "r", false);
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(readAll(f), "here");
    std::fclose(f);
}

TEST_P(OpenThroughPath, FolderIsRefusedAsEISDIR) {
    makeDir("sub");
    EXPECT_EQ(open(u"sub", "r"), nullptr);
    EXPECT_EQ(error, EISDIR);
    // Reading goes on to the search path after meeting the folder. As the host has nothing either,
    // the folder's EISDIR and name are what is reported.
    EXPECT_EQ(SearchPath::lookups, 1);
    EXPECT_EQ(found, at("sub"));
    // A last component "." or ".." is never opened itself.
    writeFile("f.txt");
    // "sub/.." is the temporary folder itself. "f.txt/." would shorten to an existing file, yet it
    // is refused as a folder too.
    EXPECT_EQ(open(rel("sub/.."), "r"), nullptr);
    EXPECT_EQ(error, EISDIR);
    EXPECT_EQ(open(rel("f.txt/."), "r"), nullptr);
    EXPECT_EQ(error, EISDIR);
    // One lookup for "sub" and one for each of the two dotted names.
    EXPECT_EQ(SearchPath::lookups, 3);
}

TEST_P(OpenThroughPath, FailedOpenRecordsItsErrno) {
    EXPECT_EQ(open(at("none/f.txt"), "r"), nullptr);
    EXPECT_EQ(error, ENOENT);
    EXPECT_EQ(found, at("none/f.txt"));
    // Written before the fault is set, so the EACCES cannot stem from an absent file.
    writeFile("f.txt");
    Fault fault(fs::testing::operation::open, EACCES);
    EXPECT_EQ(open(u"f.txt", "r"), nullptr);
    EXPECT_EQ(error, EACCES);
}

TEST_P(OpenThroughPath, DotsInAnAbsoluteNameAreHandledInTheFoundNameOnly) {
    makeDir("a");
    writeFile("f.txt");
    // The folder "a" has to exist, as the system resolves "a/.." on disk when the name is opened
    // with its dots.
    close(open(at("a/../f.txt"), "r"));
    EXPECT_EQ(found, at("f.txt"));
}

TEST(OpenThroughLongPath, LongPathNameIsOpenedAndReportedAsItIs) {
    TempDir dir;
    makeDir("a");
    writeFile("f.txt", "long");
    fs::path_style_context windows(path_style::windows);
    // There is no fixture here, so the count, the search function and the style are all set by
    // hand.
    SearchPath::lookups = 0;
    services::filesystem::setFindFirstFileNameFunctions(nullptr, &SearchPath::find);
    // The prefix marks a name to be taken literally. The ".." in it must still work on disk and
    // still stand in the found name.
    const std::u16string name = u"\\\\?\\" + styled(path_style::windows, dir.path("a/../f.txt"));
    std::u16string found;
    int error = 0;
    std::FILE* f = openFileThroughFullPathOrCWDThenOVPath(name, "r", found, error, false);
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(readAll(f), "long");
    std::fclose(f);
    EXPECT_EQ(found, name);  // never dot-normalized
    // The flag asks for the search path first, but a long path name skips it: the lookup count
    // stays 0 even for this missing file.
    EXPECT_EQ(openFileThroughFullPathOrCWDThenOVPath(name + u"x", "r", found, error, true),
              nullptr);
    EXPECT_EQ(found, u"");
    EXPECT_EQ(SearchPath::lookups, 0);
    // Takes over what TearDown does for the fixture's tests; the function would otherwise stay
    // installed.
    services::filesystem::setFindFirstFileNameFunctions(nullptr, nullptr);
}

// Runs each TEST_P once per style and ends its name in Posix or Windows. GoogleTest allows only
// letters, digits and underscores in that ending.
INSTANTIATE_TEST_SUITE_P(Styles, OpenThroughPath,
                         testing::Values(path_style::posix, path_style::windows),
                         [](const auto& info) { return std::string(styleName(info.param)); });

}  // namespace
