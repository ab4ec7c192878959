// The path text functions, each table in the Windows style (the examples
// byte for byte) and in the POSIX style of this build (their counterparts).

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include <services/filesystem/filesystemSharedFcns.hpp>

#include "services/filesystem/full_file_name.hpp"
#include "fs_support.hpp"

namespace {

using namespace fstest;
using fs::path_style;
using fs::path_style_context;
namespace sf = filesystemSharedFcns;

// Tests the text functions on paths through tables whose rows each name a style, an input and the
// expected result. Two helpers walk the tables, one for functions that rewrite a string in place
// and one for yes-or-no questions, and set the row's style only while that row runs. Tests that
// need real files, links or the current folder make a temporary folder first and build their
// expected names from it. The narrow functions that write to a caller's buffer come last.
constexpr path_style W = path_style::windows;
constexpr path_style P = path_style::posix;

// One row for a function that changes its text; equal in and out mean that the text must be left
// alone.
struct Rewrite {
    path_style style;
    const char16_t* in;
    const char16_t* out;
};

// Takes the function under test as a parameter, so a single loop serves each table of rewrites.
void expectRewrites(const std::function<void(std::u16string&)>& f,
                    std::initializer_list<Rewrite> cases) {
    for (const Rewrite& c : cases) {
        // Lives for one pass, so Windows and POSIX rows can stand in one table without affecting
        // each other.
        path_style_context style(c.style);
        // A fresh string per row, since the function works in place and the literal must stay
        // intact for the failure message.
        std::u16string text = c.in;
        f(text);
        EXPECT_EQ(text, c.out) << styleName(c.style) << " " << fl::i18n::to_string(c.in);
    }
}

struct Answer {
    path_style style;
    const char16_t* in;
    bool out;
};

// The counterpart of expectRewrites for functions that only look at the text.
void expectAnswers(const std::function<bool(const std::u16string&)>& f,
                   std::initializer_list<Answer> cases) {
    for (const Answer& c : cases) {
        path_style_context style(c.style);
        EXPECT_EQ(f(c.in), c.out) << styleName(c.style) << " " << fl::i18n::to_string(c.in);
    }
}

// Only a component that is exactly "." goes; ".." and the dot in "a.txt" stay. When the dot stood
// directly behind the root, the root keeps its separator: "C:\." becomes "C:\".
TEST(PathText, HandleSingleDots) {
    expectRewrites(sf::handleSingleDots, {
                                             {W, u"C:\\a\\.\\b", u"C:\\a\\b"},
                                             {W, u"C:\\a\\..\\b", u"C:\\a\\..\\b"},
                                             {W, u"C:\\a.txt", u"C:\\a.txt"},
                                             {W, u"C:\\.", u"C:\\"},
                                             {W, u"", u""},
                                             {P, u"/a/./b", u"/a/b"},
                                             {P, u"/a/../b", u"/a/../b"},
                                             {P, u"/a.txt", u"/a.txt"},
                                             {P, u"/.", u"/"},
                                             {P, u"", u""},
                                         });
}

// Each ".." removes the component before it: in "C:\a\b\..\..\c" the first takes b, the second
// takes a, and "C:\c" is left. At the root there is nothing to take, so "/../c" is "/c". "a..b"
// and "..." are ordinary names. In the Windows style only backslashes count here, so "C:/a/../b"
// is unchanged.
TEST(PathText, HandleDotDots) {
    expectRewrites(sf::handleDotDots, {
                                          {W, u"C:\\a\\b\\..\\c", u"C:\\a\\c"},
                                          {W, u"C:\\a\\..", u"C:\\"},
                                          {W, u"a..b\\c", u"a..b\\c"},
                                          {W, u"C:/a/../b", u"C:/a/../b"},
                                          {W, u"C:\\a\\b\\..\\..\\c", u"C:\\c"},
                                          {W, u"C:\\a\\...\\b", u"C:\\a\\...\\b"},
                                          {P, u"/a/b/../c", u"/a/c"},
                                          {P, u"/a/..", u"/"},
                                          {P, u"a..b/c", u"a..b/c"},
                                          {P, u"/a/b/../../c", u"/c"},
                                          {P, u"/../c", u"/c"},
                                          {P, u"/a/.../b", u"/a/.../b"},
                                          // A backslash is an ordinary character here.
                                          {P, u"/a\\..\\b", u"/a\\..\\b"},
                                      });
}

TEST(PathText, RelativeToAbsolute) {
    TempDir dir;
    writeFile("there.txt");
    // An existing name takes another route than a missing one: its links are resolved, so link.txt
    // must come out as there.txt.
    std::filesystem::create_symlink("there.txt", "link.txt");
    // In the Windows style "C:/x/./y/../z" gets backslashes, loses "." and lets ".." cancel y,
    // which gives "C:\x\z". Names that begin with two backslashes lose a trailing separator but
    // keep their dots. The POSIX style does remove the dots behind a leading "//", and keeps both
    // slashes.
    expectRewrites(sf::relativeToAbsolute,
                   {
                       {W, u"C:/x/./y/../z", u"C:\\x\\z"},
                       {W, u"\\\\server\\share\\", u"\\\\server\\share"},
                       {W, u"//server/share/x/..", u"\\\\server\\share\\x\\.."},
                       {W, u"\\\\?\\C:\\x\\..\\", u"\\\\?\\C:\\x\\.."},
                       {P, u"/x/./y/../z", u"/x/z"},
                       {P, u"//server/share/x/..", u"//server/share"},
                   });
    const std::u16string here = fl::i18n::to_ustring(dir.path());
    // The c_str() pointers belong to temporaries that live until the end of this full expression,
    // so the table must stay inside the call. Moved to a variable of its own, it would hold
    // dangling pointers.
    expectRewrites(
        sf::relativeToAbsolute,
        {
            {P, u"none.txt", (here + u"/none.txt").c_str()},
            {P, u"link.txt", (here + u"/there.txt").c_str()},  // canonical: the link resolved
            {W, u"none.txt", (styled(W, dir.path()) + u"\\none.txt").c_str()},
            {W, u"link.txt", (styled(W, dir.path()) + u"\\there.txt").c_str()},
        });
}

TEST(PathText, ResolveCanonicalIfExistsElseAbsoluteKeepsTheTextWhenNeitherCanBeMade) {
    // Both texts are already absolute and name nothing that exists, so they have to come back
    // unchanged.
    expectRewrites(sf::resolveCanonicalIfExistsElseAbsolute, {
                                                                 {P, u"/none/x", u"/none/x"},
                                                                 {W, u"D:\\x", u"D:\\x"},
                                                             });
}

TEST(PathText, ExpandRootSymbols) {
    TempDir dir;
    // A drive without a separator is completed in two ways. "x:y" just gets one, giving "x:\y".
    // "c:y" is taken from the current folder, whose Windows spelling lies on C:, so the folder's
    // name is put before y. That row's pointer comes from a temporary, so the table has to stay
    // inside the call.
    expectRewrites(sf::expandRootSymbols,
                   {
                       {W, u"\\\\?\\C:\\x", u"\\\\?\\C:\\x"},
                       {W, u"C:\\a", u"C:\\a"},
                       {W, u"name", u"name"},
                       {W, u"x:y", u"x:\\y"},
                       {W, u"c:y", (styled(W, dir.path()) + u"\\y").c_str()},
                       // Colons are ordinary characters here: nothing to expand or refuse.
                       {P, u"/a", u"/a"},
                       {P, u"x:y", u"x:y"},
                       {P, u"ab:c", u"ab:c"},
                       {P, u":x", u":x"},
                   });
    path_style_context windows(W);
    // Three colons that follow no drive letter: one after two letters, one with nothing before it,
    // and a second one further into the path.
    for (const char16_t* text : {u"ab:c", u":x", u"C:\\a:b"}) {
        matrix::detail::clear_legacy_error_log();
        // A copy, because the function rewrites its argument; the error must still carry the
        // original text.
        std::u16string t = text;
        const Caught e = caught([&] { sf::expandRootSymbols(t); });
        EXPECT_EQ(e.id, "ORVANE:services:CannotOpenFile");
        ASSERT_EQ(e.args.size(), 1u);
        EXPECT_EQ(std::get<std::u16string>(e.args[0]), text);
        EXPECT_EQ(e.text, u"Unable to open \"" + std::u16string(text) +
                              u"\": a colon may only follow a drive letter.");
        EXPECT_EQ(lastLegacyError(), "ORVANE:services:CannotOpenFile");
    }
}

TEST(PathText, TrimTrailingSlashAndReplaceSlashes) {
    // At most one separator is removed, so "ab//" becomes "ab/". A root keeps its own: "C:\",
    // "C:/" and "\" in the Windows style, "/" in both tables' sense of POSIX. There "C:" is an
    // ordinary name, so "C:/" does lose its slash.
    expectRewrites(sf::trimTrailingSlash, {
                                              {W, u"C:\\", u"C:\\"},
                                              {W, u"C:/", u"C:/"},
                                              {W, u"C:\\a\\", u"C:\\a"},
                                              {W, u"\\", u"\\"},
                                              {W, u"ab//", u"ab/"},
                                              {W, u"a\\\\", u"a\\"},
                                              {W, u"", u""},
                                              {P, u"/", u"/"},
                                              {P, u"/a/", u"/a"},
                                              {P, u"ab//", u"ab/"},
                                              {P, u"C:/", u"C:"},
                                              {P, u"a\\", u"a\\"},
                                              {P, u"", u""},
                                          });
    // Does nothing in the POSIX style, where a backslash belongs to the name and must not be mixed
    // up with a separator.
    expectRewrites(sf::replaceSlashesOnWindows, {
                                                    {W, u"a/b\\c/", u"a\\b\\c\\"},
                                                    {P, u"a/b\\c/", u"a/b\\c/"},
                                                });
}

TEST(PathText, Questions) {
    // Only two backslashes count, and only in the Windows style; "//x" is refused in both.
    expectAnswers(sf::startsWithSlashSlashOnWindows, {
                                                         {W, u"\\\\x", true},
                                                         {W, u"//x", false},
                                                         {W, u"\\", false},
                                                         {W, u"", false},
                                                         {P, u"\\\\x", false},
                                                         {P, u"//x", false},
                                                     });
    // Looks for slashes alone in either style, so "a\..\b" is no match even in the Windows style.
    expectAnswers(sf::containsDotOrDotDotExpression, {
                                                         {W, u"a/../b", true},
                                                         {W, u"a\\..\\b", false},
                                                         {W, u"a/.", true},
                                                         {W, u"a/.b", false},
                                                         {P, u"a/../b", true},
                                                         {P, u"a\\..\\b", false},
                                                         {P, u"a/.", true},
                                                         {P, u"a/.b", false},
                                                     });
    // Here the style does matter: "a\.." ends in dots only where the backslash separates. A
    // separator after the dots, as in "a\.\", makes the answer no.
    expectAnswers(sf::endsInDotOrDotDot, {
                                             {W, u"a\\..", true},
                                             {W, u"a/.", true},
                                             {W, u"a\\..b", false},
                                             {W, u"a\\.\\", false},
                                             {P, u"a/..", true},
                                             {P, u".", true},
                                             {P, u"a\\..", false},
                                             {P, u"a/..b", false},
                                         });
    // As the last component the name must be exactly "private", in lower case: "private.old"
    // fails. As a folder with something behind it, a longer name that starts that way passes too,
    // as "private.d" does.
    expectAnswers(sf::isPrivateDir, {
                                        {W, u"C:\\pkg\\private", true},
                                        {W, u"C:\\pkg\\private\\f.q", true},
                                        {W, u"C:\\pkg\\Private", false},
                                        {W, u"C:\\pkg\\private.old", false},
                                        {W, u"C:\\a\\private.d\\f.q", true},
                                        {P, u"/pkg/private", true},
                                        {P, u"/pkg/private/f.q", true},
                                        {P, u"/pkg/Private", false},
                                        {P, u"/pkg/private.old", false},
                                        {P, u"/a/private.d/f.q", true},
                                    });
    for (path_style style : {W, P}) {
        path_style_context s(style);
        EXPECT_TRUE(sf::isPathSeparator(u'/'));
        // The slash separates in both styles, the backslash in the Windows style alone.
        EXPECT_EQ(sf::isPathSeparator(u'\\'), style == W);
        EXPECT_FALSE(sf::isPathSeparator(u':'));
    }
}

TEST(PathText, FileKinds) {
    TempDir dir;
    makeDir("sub");
    writeFile("f.txt");
    // The kind checks must look at the link itself and not at the folder it leads to, so this
    // entry is a link and no folder.
    std::filesystem::create_directory_symlink("sub", "dirlink");
    for (path_style style : {P, W}) {
        path_style_context s(style);
        // Spells the same entry for the current style, so both passes ask about identical files on
        // disk.
        const auto at = [&](const char* name) { return styled(style, dir.path(name)); };
        EXPECT_TRUE(sf::isDir(at("sub")));
        EXPECT_FALSE(sf::isDir(at("f.txt")));
        EXPECT_FALSE(sf::isDir(at("dirlink")));  // a link to a folder is no folder
        EXPECT_TRUE(sf::isSymlink(at("dirlink")));
        EXPECT_TRUE(sf::isRegular(at("f.txt")));
        EXPECT_FALSE(sf::isRegular(at("sub")));
        EXPECT_TRUE(sf::exists(at("dirlink")));
        EXPECT_FALSE(sf::exists(at("none")));
        EXPECT_FALSE(sf::isDir(at("none")));
        // A lone surrogate that stands for no byte cannot name a file; the answer is false, not an
        // exception.
        EXPECT_FALSE(sf::exists(u"bad\xD800"));
    }
    path_style_context windows(W);
    // A network share and another drive must be answered with "no" as well, without an error.
    EXPECT_FALSE(sf::exists(u"\\\\server\\share"));
    EXPECT_FALSE(sf::exists(u"D:\\"));
}

TEST(PathText, ErrorIfIllegal) {
    for (path_style style : {W, P}) {
        path_style_context s(style);
        // 1280 characters is the last length that passes.
        EXPECT_NO_THROW(sf::errorIfIllegal(std::u16string(1280, u'a')));
        // Too long comes first, even for a device name.
        const std::u16string longDevice = u"nul." + std::u16string(1277, u'a');
        // "nul." and 1277 letters make 1281, one too many. The log is emptied so that the entry
        // checked below stems from this call.
        matrix::detail::clear_legacy_error_log();
        const Caught e = caught([&] { sf::errorIfIllegal(longDevice); });
        EXPECT_EQ(e.id, "ORVANE:fileio:filenameTooLong");
        EXPECT_EQ(lastLegacyError(), "ORVANE:fileio:filenameTooLong");
    }
    {
        // Confined to the block, so that the same name can be shown to pass once the style has
        // ended.
        path_style_context windows(W);
        const Caught e = caught([] { sf::errorIfIllegal(u"nul"); });
        EXPECT_EQ(e.id, "ORVANE:fileio:reservedDevice");
        ASSERT_EQ(e.args.size(), 2u);
        EXPECT_EQ(std::get<std::u16string>(e.args[0]), u"nul");
        EXPECT_EQ(std::get<std::u16string>(e.args[1]), u"DOS");
    }
    EXPECT_NO_THROW(sf::errorIfIllegal(u"nul"));
}

// A narrow path with the name and the folder it must fall into. Two tests use it, and their
// expected folders differ for the same path.
struct Split {
    path_style style;
    const char* path;
    const char* name;
    const char* folder;
};

TEST(PathText, SeparatePathName) {
    // The separator between the parts is dropped unless it is the root: "C:\dir\f.txt" gives
    // "C:\dir", but "C:\x" gives "C:\". In the Windows style a colon splits too, and "C:x" leaves
    // just "C". A path that ends in a separator has an empty name.
    const Split cases[] = {
        {W, "C:\\dir\\f.txt", "f.txt", "C:\\dir"},
        {W, "f.txt", "f.txt", ""},
        {W, "C:x", "x", "C"},
        {W, "C:\\x", "x", "C:\\"},
        {W, "\\x", "x", "\\"},
        {W, "a\\b\\x", "x", "a\\b"},
        {W, "a/b\\x", "x", "a/b"},
        {W, "d\\", "", "d"},
        {W, "", "", ""},
        {P, "/dir/f.txt", "f.txt", "/dir"},
        {P, "f.txt", "f.txt", ""},
        {P, "C:x", "C:x", ""},
        {P, "/x", "x", "/"},
        {P, "a/b/x", "x", "a/b"},
        {P, "a\\b", "a\\b", ""},
        {P, "/d\xC3\xA9j\xC3\xA0/f", "f", "/d\xC3\xA9j\xC3\xA0"},
    };
    for (const Split& c : cases) {
        path_style_context s(c.style);
        SCOPED_TRACE(std::string(styleName(c.style)) + " " + c.path);
        char folder[64];
        // Leftover bytes would show up in the comparison if the call forgot to end the folder with
        // a NUL.
        std::memset(folder, 'z', sizeof folder);
        const char* name = sf::separatePathName(c.path, folder);
        EXPECT_STREQ(name, c.name);
        // The returned name points into the path that was passed in, so it is valid only as long
        // as that path is.
        EXPECT_GE(name, c.path);
        EXPECT_STREQ(folder, c.folder);
        // Compares addresses: without a folder buffer the call must still return the same position
        // in the path.
        EXPECT_EQ(sf::separatePathName(c.path, nullptr), name);
    }
    char folder[8] = "zz";
    // A null path gives a null name, yet the folder is still written, as an empty string.
    EXPECT_EQ(sf::separatePathName(nullptr, folder), nullptr);
    EXPECT_STREQ(folder, "");
}

TEST(PathText, SeparatePathNameInPlaceKeepsTheName) {
    // In place, the NUL that ends the folder can only go where the separator stood. In "C:\x" the
    // name starts at index 3, so keeping "C:\" would overwrite it; the NUL goes to index 2 and
    // leaves "C:". "f.txt" has no separator to overwrite, so the buffer keeps the whole name.
    const Split cases[] = {
        {W, "C:\\x", "x", "C:"},
        {W, "\\x", "x", ""},
        {W, "C:\\dir\\f.txt", "f.txt", "C:\\dir"},
        {W, "C:x", "x", "C"},
        {W, "f.txt", "f.txt", "f.txt"},
        {P, "/x", "x", ""},
        {P, "/dir/f.txt", "f.txt", "/dir"},
    };
    for (const Split& c : cases) {
        path_style_context s(c.style);
        SCOPED_TRACE(c.path);
        char buffer[64];
        // The path is copied because the call writes into its input, and a string literal must not
        // be changed.
        std::strcpy(buffer, c.path);
        const char* name = sf::separatePathName(buffer, buffer);
        EXPECT_STREQ(name, c.name);
        EXPECT_STREQ(buffer, c.folder);
    }
}

TEST(PathText, FullFileNameJoinsWithOneSeparatorAndRefusesWhatDoesNotFit) {
    struct Join {
        path_style style;
        const char* folder;
        const char* name;
        const char* out;
    };
    // A separator is added only between two non-empty parts, and only if the folder does not end
    // in one. In the Windows style the slashes of both parts become backslashes, even when the
    // name is empty: "C:/a" gives "C:\a".
    const Join cases[] = {
        {P, "/a/b", "c.txt", "/a/b/c.txt"},
        {P, "/a/b/", "c.txt", "/a/b/c.txt"},
        {P, "/a/b", "", "/a/b"},
        {P, "", "", ""},
        {P, "", "c.txt", "c.txt"},
        {W, "C:/a", "c.txt", "C:\\a\\c.txt"},
        {W, "C:\\a\\", "sub/c.txt", "C:\\a\\sub\\c.txt"},
        {W, "C:/a", "", "C:\\a"},
    };
    for (const Join& c : cases) {
        path_style_context s(c.style);
        char out[64];
        ioFullFileName(out, sizeof out, c.folder, c.name);
        EXPECT_STREQ(out, c.out);
    }
    char small[11] = "untouched";
    // "/a", the separator and seven letters are 2 + 1 + 7 = 10 bytes, and the NUL fills the 11th.
    ioFullFileName(small, sizeof small, "/a", "bcdefgh");  // 10 bytes and the NUL fit
    EXPECT_STREQ(small, "/a/bcdefgh");
    std::strcpy(small, "untouched");
    // The eighth letter raises the need to 12 bytes.
    const Caught e = caught([&] { ioFullFileName(small, sizeof small, "/a", "bcdefghi"); });
    EXPECT_EQ(e.id, "ORVANE:fileio:filenameTooLong");
    // The size is checked before anything is written, so a refused join leaves the caller's buffer
    // as it was.
    EXPECT_STREQ(small, "untouched");
}

}  // namespace
