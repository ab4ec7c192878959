// Opening files and the file errors: every identifier through the path that
// produces it.

#include <cerrno>
#include <cstring>
#include <string>

#include <services/filesystem/file_errors.hpp>
#include <services/filesystem/fopen.hpp>
#include <services/filesystem/search_path.hpp>

#include "services/filesystem/file_errors_internal.hpp"
#include "fs_support.hpp"

namespace {

using namespace fstest;
using fs::path_style;
using fs::path_style_context;
using fs::testing::operation;

// Checks how the opening functions report failure: by a null stream, an errno or error code, or a
// thrown identifier with its text and arguments. The fixture gives each of its tests a fresh
// current folder, so plain relative names are enough. Errors that are hard to cause for real are
// injected through Fault, the host's search path is played by Host, and caught() turns an
// exception into values that can be compared.
struct ErrnoCase {
    int error;
    const char* id;
    const char* key;
    const char16_t* text;
};

TEST(FileOpenError, MapsErrnoToItsErrorWithTheNameAsArgument) {
    const ErrnoCase cases[] = {
        {ENOENT, "ORVANE:fileio:fileNotFound", "fileNotFound",
         u"Unable to find file or directory \"f.txt\"."},
        {EACCES, "ORVANE:fileio:cantOpenFileNoPermission", "cantOpenFileNoPermission",
         u"Unable to open file \"f.txt\". You do not have permission to open it."},
        {EMFILE, "ORVANE:fileio:tooManyFilesOpen", "tooManyFilesOpenDOS",
         u"Unable to open file \"f.txt\". Too many files are open."},
        {ENOSPC, "ORVANE:fileio:noDiskSpace", "noDiskSpace",
         u"Unable to open file \"f.txt\". No space is left on the device."},
        {0, "ORVANE:fileio:cantOpenFile", "cantOpenFile", u"Unable to open file \"f.txt\"."},
        {EIO, "ORVANE:fileio:cantOpenFile", "cantOpenFile", u"Unable to open file \"f.txt\"."},
    };
    // The rows for 0 and EIO share the general identifier, so an errno with no case of its own
    // still throws. EMFILE is the one row whose key, tooManyFilesOpenDOS, is not the tail of its
    // identifier.
    for (const ErrnoCase& c : cases) {
        SCOPED_TRACE(c.error);
        // Emptied on each pass, so the entry read at the end can only come from this throw and not
        // from the row before.
        matrix::detail::clear_legacy_error_log();
        const Caught e = caught([&] {
            // Set inside the lambda, directly before the call, because the trace and log calls
            // above may change errno.
            errno = c.error;
            throwFileOpenError(false, u"f.txt");
        });
        ASSERT_TRUE(e.thrown);
        EXPECT_EQ(e.id, c.id);
        EXPECT_EQ(e.key, c.key);
        EXPECT_EQ(e.text, c.text);
        // An ASSERT, since the next line indexes the first argument.
        ASSERT_EQ(e.args.size(), 1u);
        EXPECT_EQ(std::get<std::u16string>(e.args[0]), u"f.txt");
        EXPECT_EQ(lastLegacyError(), c.id);  // the hook saw it before it left
    }
}

TEST(FileOpenError, QuietFlagReturnsOnlyForAMissingFile) {
    errno = ENOENT;
    EXPECT_NO_THROW(throwFileOpenError(true, u"f.txt"));
    errno = EACCES;
    EXPECT_EQ(caught([] { throwFileOpenError(true, u"f.txt"); }).id,
              "ORVANE:fileio:cantOpenFileNoPermission");
}

class FileOpen : public testing::Test {
  protected:
    // GoogleTest builds a new fixture object for each test, so no file made by one test is seen by
    // another.
    TempDir dir;
};

TEST_F(FileOpen, OpensAndReadsThroughTheStream) {
    writeFile("f.txt", "abc\n");
    std::FILE* f = ioFopenErrorChk(u"f.txt", "r");
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(readAll(f), "abc\n");
    ioFclose(f);
    f = ioFopen("f.txt", "rb");
    ASSERT_NE(f, nullptr);
    ioFclose(f);
}

TEST_F(FileOpen, MissingFileIsNullFromTheCheckingOpenAndAnErrorFromThePathOpen) {
    // Zeroed first, so the ENOENT checked below must come from this open.
    errno = 0;
    EXPECT_EQ(ioFopen(u"none.txt", "r"), nullptr);
    EXPECT_EQ(errno, ENOENT);
    EXPECT_EQ(ioFopenErrorChk(u"none.txt", "r"), nullptr);
    EXPECT_EQ(ioFopenErrorChk("none.txt", "r"), nullptr);
    // For a missing file the two checking forms differ: ioFopenErrorChk hands back null, while the
    // Path form throws.
    const Caught e = caught([] { ioFopenErrorChkPath(u"none.txt", "r"); });
    EXPECT_EQ(e.id, "ORVANE:fileio:fileNotFound");
    EXPECT_EQ(e.text, u"Unable to find file or directory \"none.txt\".");
}

TEST_F(FileOpen, FaultsOfTheOpenLayerGiveTheirIdentifiers) {
    writeFile("f.txt");
    // ENOENT has no row, because ioFopenErrorChk returns null for it instead of throwing.
    const std::pair<int, const char*> cases[] = {
        {EACCES, "ORVANE:fileio:cantOpenFileNoPermission"},
        {EMFILE, "ORVANE:fileio:tooManyFilesOpen"},
        {ENOSPC, "ORVANE:fileio:noDiskSpace"},
        {EIO, "ORVANE:fileio:cantOpenFile"},
    };
    for (const auto& [error, id] : cases) {
        SCOPED_TRACE(id);
        // No suffix is given, so the fault hits names of every kind, in read and write mode alike.
        // Its destructor removes the hook at the end of each pass.
        Fault fault(operation::open, error);
        EXPECT_EQ(caught([] { ioFopenErrorChk(u"f.txt", "r"); }).id, id);
        EXPECT_EQ(caught([] { ioFopenErrorChk("f.txt", "w"); }).id, id);
        EXPECT_EQ(caught([] { ioFopenErrorChkPath(u"f.txt", "r"); }).id, id);
    }
}

TEST_F(FileOpen, FolderIsRefusedAsCannotOpen) {
    makeDir("sub");
    errno = 0;
    EXPECT_EQ(ioFopen(u"sub", "r"), nullptr);
    EXPECT_EQ(errno, EISDIR);
    // EISDIR has no identifier of its own and ends as the general cantOpenFile.
    const Caught e = caught([] { ioFopenErrorChk(u"sub", "r"); });
    EXPECT_EQ(e.id, "ORVANE:fileio:cantOpenFile");
    EXPECT_EQ(e.text, u"Unable to open file \"sub\".");
    EXPECT_EQ(caught([] { ioFopenErrorChkPath(u"sub", "w"); }).id, "ORVANE:fileio:cantOpenFile");
}

TEST_F(FileOpen, ReservedDeviceNameIsRefusedInTheWindowsStyleOnly) {
    {
        // The inner block limits the Windows style; the code after it runs in the style that was
        // set before.
        path_style_context windows(path_style::windows);
        // A bare device name, one with an extension and one behind a folder. No folder "sub"
        // exists, so the refusal rests on the text of the name alone.
        for (const char16_t* name : {u"nul", u"COM1.txt", u"sub\\aux"}) {
            const Caught e = caught([&] { ioFopenErrorChk(std::u16string(name), "w"); });
            EXPECT_EQ(e.id, "ORVANE:fileio:reservedDevice");
            EXPECT_EQ(e.key, "reservedDevice");
            ASSERT_EQ(e.args.size(), 2u);
            EXPECT_EQ(std::get<std::u16string>(e.args[0]), name);
            EXPECT_EQ(std::get<std::u16string>(e.args[1]), u"DOS");
        }
        EXPECT_EQ(caught([] { ioFopen("nul", "w"); }).text,
                  u"\"nul\" is a reserved DOS device name and cannot be used as a file name.");
        EXPECT_EQ(lastLegacyError(), "ORVANE:fileio:reservedDevice");
        EXPECT_EQ(caught([] { ioExpandFileName(u"lpt1"); }).id, "ORVANE:fileio:reservedDevice");
    }
    // Here "nul" is an ordinary file name.
    std::FILE* f = ioFopenErrorChk(u"nul", "w");
    ASSERT_NE(f, nullptr);
    ioFclose(f);
    // Shows that the open made a real file on disk and did not reach a device.
    EXPECT_TRUE(std::filesystem::is_regular_file(dir.path("nul")));
    EXPECT_EQ(ioExpandFileName(u"nul"), u"nul");
}

TEST_F(FileOpen, NameThatIsNotUtf8OpensItsOwnFile) {
    // The U+FFFD spelling of the name exists too; the bad name must not reach it.
    writeFile("\xEF\xBF\xBD.txt", "fffd\n");
    writeFile("\xFF.txt", "ff\n");
    // 0xFF cannot occur in UTF-8. Its wide spelling is the lone surrogate 0xDC00 + 0xFF = 0xDCFF,
    // so the narrow and the wide calls must all reach the same file. All four streams are opened
    // before the loop body first runs.
    for (std::FILE* f : {ioFopen("\xFF.txt", "r"), ioFopenErrorChk("\xFF.txt", "r"),
                         ioFopenErrorChk(std::u16string(u"\xDCFF.txt"), "r"),
                         ioFopenErrorChkPathName("\xFF.txt", "r", nullptr)}) {
        ASSERT_NE(f, nullptr);
        EXPECT_EQ(readAll(f), "ff\n");
        ioFclose(f);
    }
    // A missing one is named in the error as the user gave it.
    const Caught e = caught([] { ioFopenErrorChkPath(std::u16string(u"\xDCFE.txt"), "r"); });
    EXPECT_EQ(e.id, "ORVANE:fileio:fileNotFound");
    ASSERT_EQ(e.args.size(), 1u);
    EXPECT_EQ(std::get<std::u16string>(e.args[0]), std::u16string(u"\xDCFE.txt"));
    EXPECT_EQ(caught([] { ioFopenErrorChkPathName("\xFE.txt", "r", nullptr); }).id,
              "ORVANE:fileio:fileNotFound");
    // A lone surrogate that stands for no byte still opens nothing.
    errno = 0;
    // The name fails when it is turned into bytes, hence EILSEQ and not the ENOENT of an absent
    // file.
    EXPECT_EQ(ioFopen(std::u16string(u"\xD800.txt"), "r"), nullptr);
    EXPECT_EQ(errno, EILSEQ);
}

TEST_F(FileOpen, NarrowPathOpenTakes1280BytesAndRefuses1281) {
    std::string name;
    // 639 times "x/" is 1278 bytes, and "ab" makes 1280. Many short folders are used because one
    // component of that length would break the file system's own limit for a single name and give
    // another error.
    for (int i = 0; i < 639; ++i) {
        name += "x/";
    }
    name += "ab";
    ASSERT_EQ(name.size(), 1280u);
    // "Not found" is the wanted result: it proves that 1280 bytes got past the length check and
    // the open was tried.
    EXPECT_EQ(caught([&] { ioFopenErrorChkPathName(name.c_str(), "r", nullptr); }).id,
              "ORVANE:fileio:fileNotFound");
    // The 1281st byte: now the length check answers before the disk is asked.
    name += "c";
    matrix::detail::clear_legacy_error_log();
    const Caught e = caught([&] { ioFopenErrorChkPathName(name.c_str(), "r", nullptr); });
    EXPECT_EQ(e.id, "ORVANE:fileio:filenameTooLong");
    EXPECT_EQ(e.text, u"The file name is too long.");
    EXPECT_EQ(lastLegacyError(), "ORVANE:fileio:filenameTooLong");
}

TEST_F(FileOpen, NarrowPathOpenWritesTheFoundName) {
    writeFile("f.txt");
    // Room for the longest accepted name, 1280 bytes, and its NUL.
    char found[1281];
    // Filled with a non-zero byte, so the string comparison below also proves that the call wrote
    // the terminating NUL.
    std::memset(found, 'z', sizeof found);
    std::FILE* f = ioFopenErrorChkPathName("f.txt", "r", found);
    ASSERT_NE(f, nullptr);
    ioFclose(f);
    EXPECT_STREQ(found, "f.txt");
}

// The host's search path: `lookups` counts the questions; a name is found
// when it is "onpath.txt" (as the file of that name in the folder "path").
struct Host {
    // Static because the search functions are installed as plain function pointers, which carry no
    // object. Two Hosts alive at once would share this state.
    static inline int lookups = 0;
    static inline std::string folder;
    static bool find(const std::u16string& name, bool, std::u16string& found) {
        // Counted before the name is looked at, so misses count as well.
        ++lookups;
        if (name != u"onpath.txt") {
            found.clear();
            return false;
        }
        found = fl::i18n::to_ustring(folder + "/onpath.txt");
        return true;
    }
    explicit Host(const std::string& f) {
        // Statics outlive a test, so the count of an earlier Host has to be dropped here.
        lookups = 0;
        folder = f;
        // The same function fills both slots, so a question is counted whichever of the two is
        // used.
        services::filesystem::setFindFirstFileNameFunctions(&find, &find);
    }
    // Without this, later tests would still get answers from the last folder.
    ~Host() { services::filesystem::setFindFirstFileNameFunctions(nullptr, nullptr); }
};

TEST_F(FileOpen, PathNameOpenRefusalsAndTheirCodes) {
    Host host(dir.path("path"));
    // "old" and 99 are marks no call here would produce, which makes "left alone" and "written"
    // distinguishable. An empty name writes 0 to the error and leaves the found name.
    std::u16string found = u"old";
    int error = 99;
    EXPECT_EQ(ioFopenPathName(u"", "r", found, &error), nullptr);
    EXPECT_EQ(error, 0);
    EXPECT_EQ(found, u"old");
    {
        path_style_context windows(path_style::windows);
        EXPECT_EQ(ioFopenPathName(u"nul", "r", found, &error), nullptr);
        // A device name is reported as -1, which is no errno value, and the found name is again
        // kept.
        EXPECT_EQ(error, -1);
        EXPECT_EQ(found, u"old");
    }
    makeDir("sub");
    // Unlike the two refusals above, a folder does write its name to the found name. In a write
    // mode the search path is not asked for a replacement either, as the zero lookups below show.
    EXPECT_EQ(ioFopenPathName(u"sub", "w", found, &error), nullptr);
    EXPECT_EQ(error, 0);  // a folder: no open attempted
    EXPECT_EQ(found, u"sub");
    EXPECT_EQ(host.lookups, 0);
    // The mode is kept whole; more than 15 characters are refused.
    errno = 0;
    EXPECT_EQ(ioFopenPathName(u"f.txt", "wwwwwwwwwwwwwwww", found, &error), nullptr);
    EXPECT_EQ(error, EINVAL);
    EXPECT_EQ(errno, EINVAL);
    // The mode begins with "w", so an open would have created the file; its absence shows the
    // refusal came first.
    EXPECT_FALSE(std::filesystem::exists(dir.path("f.txt")));
    std::FILE* f = ioFopenPathName(u"f.txt", "w+bbbbbbbbbbbbb", found, &error);
    ASSERT_NE(f, nullptr);
    ioFclose(f);
    EXPECT_EQ(caught([] { ioFopenErrorChkPath(u"", "r"); }).text, u"Unable to open file \"\".");
}

TEST_F(FileOpen, ReadModesFallBackToTheSearchPath) {
    Host host(dir.path("path"));
    makeDir("path");
    writeFile(dir.path("path/onpath.txt"), "found\n");
    // "r+" counts as reading here although it also permits writing.
    for (const char* mode : {"r", "rb", "r+"}) {
        SCOPED_TRACE(mode);
        std::u16string found;
        // Starts at 99 so that the 0 checked below must have been written by the call.
        int error = 99;
        std::FILE* f = ioFopenPathName(u"onpath.txt", mode, found, &error);
        ASSERT_NE(f, nullptr);
        EXPECT_EQ(readAll(f), "found\n");
        ioFclose(f);
        EXPECT_EQ(found, fl::i18n::to_ustring(dir.path("path/onpath.txt")));
        EXPECT_EQ(error, 0);
    }
    // One question per read mode, since no onpath.txt exists in the current folder yet.
    EXPECT_EQ(host.lookups, 3);
    // Has to follow the read loop: these opens create onpath.txt in the current folder, and a read
    // would then find it there without asking the host.
    for (const char* mode : {"a", "w"}) {
        std::u16string found;
        int error = 0;
        std::FILE* f = ioFopenPathName(u"onpath.txt", mode, found, &error);
        ASSERT_NE(f, nullptr);  // made here, not on the search path
        ioFclose(f);
        EXPECT_EQ(found, u"onpath.txt");
    }
    // Still three, so neither "a" nor "w" asked the host.
    EXPECT_EQ(host.lookups, 3);
    std::u16string found;
    EXPECT_EQ(caught([&] { ioFopenErrorChkPathName(u"nowhere.txt", "r", found); }).id,
              "ORVANE:fileio:fileNotFound");
    EXPECT_EQ(found, u"");  // the narrow route empties it when nothing is found
}

TEST_F(FileOpen, FolderFallsBackToTheSearchPathForReading) {
    Host host(dir.path("path"));
    makeDir("path");
    // A folder in the current folder bears the very name of the file on the search path. Reading
    // must pass over it, not fail on it.
    makeDir("onpath.txt");
    writeFile(dir.path("path/onpath.txt"), "found\n");
    std::FILE* f = ioFopenErrorChkPath(u"onpath.txt", "r");
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(readAll(f), "found\n");
    ioFclose(f);
}

TEST(FileNameExtension, AppendsOnlyToALastComponentWithoutADot) {
    const std::pair<const char*, const char*> cases[] = {
        {"data", "data.txt"},
        {"docs.old/data", "docs.old/data.txt"},
        {"data.csv", "data.csv"},
        {"dir/", "dir/"},
        {"", ""},
    };
    // Each row runs twice, with a separate output buffer and with input and output in the same
    // one. A dot counts only in the last component: "docs.old/data" gets the extension, "data.csv"
    // does not. "dir/" and "" have no last component to extend.
    for (const auto& [name, expected] : cases) {
        char out[64];
        ioAddFilenameExt(out, name, ".txt");
        EXPECT_STREQ(out, expected);
        char inPlace[64];
        std::strcpy(inPlace, name);
        ioAddFilenameExt(inPlace, inPlace, ".txt");
        EXPECT_STREQ(inPlace, expected);
    }
    // From here on a backslash also ends a folder, so "dir\" stays as it is and the dot in
    // "a.b\data" belongs to the folder.
    path_style_context windows(path_style::windows);
    char out[64];
    ioAddFilenameExt(out, "dir\\", ".txt");
    EXPECT_STREQ(out, "dir\\");
    ioAddFilenameExt(out, "a.b\\data", ".txt");
    EXPECT_STREQ(out, "a.b\\data.txt");
}

TEST(FileNameExtension, NameAndExtensionOf1280BytesPass) {
    // Larger than both results, so only the length rule can refuse and never the room in the
    // buffer.
    std::vector<char> out(1400);
    // 1276 letters and the 4 bytes of ".txt" make exactly 1280; one more letter below gives 1281.
    const std::string name(1276, 'a');
    EXPECT_NO_THROW(ioAddFilenameExt(out.data(), name.c_str(), ".txt"));
    EXPECT_EQ(std::strlen(out.data()), 1280u);
    matrix::detail::clear_legacy_error_log();
    const Caught e = caught([&] { ioAddFilenameExt(out.data(), (name + "a").c_str(), ".txt"); });
    EXPECT_EQ(e.id, "ORVANE:services:filenameTooLong");  // no explicit identifier here
    EXPECT_EQ(lastLegacyError(), "ORVANE:services:filenameTooLong");
}

TEST(ErrnoCheck, MapsTooManyFilesAndNoPermission) {
    // ioErrnoChk takes no argument and works from errno, so each value is set directly before its
    // call.
    errno = EMFILE;
    EXPECT_EQ(ioErrnoChk(), -1);
    errno = EACCES;
    EXPECT_EQ(ioErrnoChk(), -2);
    errno = ENOENT;
    EXPECT_EQ(ioErrnoChk(), 0);
}

TEST(ExpandFileName, NarrowFormChecksTheTextualRuleAndReturnsThePointer) {
    // No style is set, yet the backslash before "aux.c" separates while the slash in "c:/dir/aux"
    // in the next list does not: this rule looks at the text, not at the current style.
    for (const char* name : {"lpt1.txt", "CON", "c:\\dir\\aux.c"}) {
        const Caught e = caught([&] { ioExpandFileName(name, nullptr); });
        EXPECT_EQ(e.id, "ORVANE:fileio:reservedDevice");
        ASSERT_EQ(e.args.size(), 2u);
        EXPECT_EQ(std::get<std::string>(e.args[0]), name);
        EXPECT_EQ(std::get<std::string>(e.args[1]), "DOS");
    }
    // Near misses: the digit 0, two digits, and a device name with a letter appended are all
    // ordinary names.
    for (const char* name : {"com0", "com10", "CONX", "c:/dir/aux", "data.txt"}) {
        // Both sides are const char*, so this compares addresses: the call must return the pointer
        // it was given, not a copy.
        EXPECT_EQ(ioExpandFileName(name, nullptr), name);
    }
}

}  // namespace
