// The platform's path primitives and operations in both path styles.

#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include <fl/filesystem/directory.hpp>
#include <fl/filesystem/operations.hpp>
#include <fl/filesystem/path.hpp>
#include <fl/i18n/convert.hpp>

namespace {

namespace fs = fl::filesystem;
namespace d = fl::filesystem::detail;
using fs::path_style;
using fs::path_style_context;

struct Parts {
    const char16_t* text;
    const char16_t* filename;
    const char16_t* parent;
    const char16_t* stem;
    const char16_t* extension;
    const char16_t* removed;
    bool absolute;
};

// Runs each case under the given style, which holds only while s lives, so a test can't leave its
// style behind for the next one.
void expectParts(path_style style, std::initializer_list<Parts> cases) {
    path_style_context s(style);
    for (const Parts& c : cases) {
        SCOPED_TRACE(fl::i18n::to_string(c.text));
        const fs::ustring t = c.text;
        EXPECT_EQ(d::extract_filename(t), c.filename);
        EXPECT_EQ(d::extract_parent_path(t), c.parent);
        EXPECT_EQ(d::extract_stem(t), c.stem);
        EXPECT_EQ(d::extract_extension(t), c.extension);
        // remove_filename changes its argument, so it works on a copy and t stays whole for
        // is_absolute.
        fs::ustring r = t;
        d::remove_filename(r);
        EXPECT_EQ(r, c.removed);
        EXPECT_EQ(d::is_absolute(t), c.absolute);
    }
}

// Both slashes separate here. A path is absolute only with a drive and a separator, or with a
// leading double backslash: C:x and \a both depend on a current folder or drive. A leading dot
// starts the stem and not an extension, so .profile is all stem, while x.y.z splits at its last
// dot.
TEST(PathPrimitives, WindowsStyle) {
    expectParts(
        path_style::windows,
        {
            {u"C:\\a\\b.txt", u"b.txt", u"C:\\a", u"b", u".txt", u"C:\\a", true},
            {u"C:\\a", u"a", u"C:\\", u"a", u"", u"C:", true},
            {u"C:/a", u"a", u"C:/", u"a", u"", u"C:", true},
            {u"C:x", u"x", u"C:", u"x", u"", u"C:", false},
            {u"C:", u"", u"C:", u"", u"", u"C:", false},
            {u"\\a", u"a", u"\\", u"a", u"", u"", false},
            {u"\\\\server\\share", u"share", u"\\\\server\\", u"share", u"", u"\\\\server", true},
            {u"\\\\?\\C:\\x.y.z", u"x.y.z", u"\\\\?\\C:\\", u"x.y", u".z", u"\\\\?\\C:", true},
            {u"a\\.profile", u".profile", u"a", u".profile", u"", u"a", false},
            {u"a\\..", u"..", u"a", u"..", u"", u"a", false},
            {u"a\\", u"", u"a", u"", u"", u"a", false},
        });
}

// Backslash and colon are ordinary characters here, so a\b.c is one file name with the stem a\b.
// The root survives the removal of a file name: /a leaves /, where the Windows style takes the
// separator away too.
TEST(PathPrimitives, PosixStyle) {
    expectParts(path_style::posix,
                {
                    {u"/a/b.txt", u"b.txt", u"/a", u"b", u".txt", u"/a", true},
                    {u"/a", u"a", u"/", u"a", u"", u"/", true},
                    {u"/", u"", u"/", u"", u"", u"/", true},
                    {u"a\\b.c", u"a\\b.c", u"", u"a\\b", u".c", u"", false},
                    {u"C:x", u"C:x", u"", u"C:x", u"", u"", false},
                    {u"a/.profile", u".profile", u"a", u".profile", u"", u"a", false},
                    {u"a/", u"", u"a", u"", u"", u"a", false},
                });
}

TEST(PathPrimitives, NativeFormConcatenationAndConstants) {
    {
        path_style_context windows(path_style::windows);
        EXPECT_EQ(d::make_native_form(u"a/b\\c", true), u"a\\b\\c");
        EXPECT_EQ(d::make_native_form(u"a/b", false), u"a/b");
        EXPECT_EQ(d::make_native_form(u"\\\\?\\C:/x", true), u"\\\\?\\C:/x");
        fs::ustring t = u"C:";
        // No separator goes in after a bare drive: C:\x\y would name another file than the
        // drive-relative C:x\y.
        d::concatenate_pathname(t, u"x/y", true);
        EXPECT_EQ(t, u"C:x\\y");
        t = u"C:\\a\\";
        // Both sides bring a separator here, and only one may be left.
        d::concatenate_pathname(t, u"\\b", true);
        EXPECT_EQ(t, u"C:\\a\\b");
        EXPECT_EQ(fs::upath_constant::PATHNAME_SEPARATOR.str(), u"\\");
        EXPECT_EQ(fs::basic_path(u"a/b", true).string(), u"a\\b");
        EXPECT_TRUE(fs::basic_path(u"", true).empty());
        fs::basic_path p(u"C:/a", true);
        p /= u"";
        p /= u"b";
        EXPECT_EQ(p.string(), u"C:\\a\\b");
    }
    // The Windows context ended with the block above, so the slash is the separator again and a
    // backslash is not converted.
    fs::ustring t = u"/a";
    d::concatenate_pathname(t, u"b", true);
    EXPECT_EQ(t, u"/a/b");
    d::concatenate_pathname(t, u"", true);
    EXPECT_EQ(t, u"/a/b");
    EXPECT_EQ(fs::upath_constant::PATHNAME_SEPARATOR.str(), u"/");
    EXPECT_EQ(fs::upath_constant::GENERIC_PATHNAME_SEPARATOR.str(), u"/");
    EXPECT_EQ(fs::upath_constant::WILD_CARD.str(), u"*");
    EXPECT_EQ(fs::basic_path(u"a\\b", true).string(), u"a\\b");
}

// The last component decides, in upper or lower case, and still counts with an extension or a
// trailing blank. Only the digits next to the name matter: com1 and lpt9 are devices, com0 and
// lpt10 are not. In nul\x the device name is only a folder, so the path passes.
TEST(PathPrimitives, ReservedDeviceNamesInTheWindowsStyleOnly) {
    const std::pair<const char16_t*, bool> cases[] = {
        {u"nul", true},        {u"CON", true},     {u"Aux.txt", true}, {u"C:\\dir\\prn", true},
        {u"dir/lpt9.x", true}, {u"com1 ", true},   {u"com0", false},   {u"lpt10", false},
        {u"conx", false},      {u"nul\\x", false}, {u"", false},
    };
    path_style_context windows(path_style::windows);
    for (const auto& [name, reserved] : cases) {
        // The result is the flag of the check that failed, or 0 when none did. A check that is not
        // asked for is not made, so the same names pass with 0 below.
        EXPECT_EQ(fs::validate_pathname(name, fs::check_reserved_device),
                  reserved ? fs::check_reserved_device : 0u)
            << fl::i18n::to_string(name);
        EXPECT_EQ(fs::validate_pathname(name, 0), 0u);
    }
    // Set inside the scope of the Windows context; the inner style is the one in force.
    path_style_context posix(path_style::posix);
    EXPECT_EQ(fs::validate_pathname(u"nul", fs::check_reserved_device), 0u);
}

TEST(PathOperations, AbsoluteAgainstTheCurrentFolderInBothStyles) {
    const std::string cwd = std::filesystem::current_path().string();
    EXPECT_EQ(fs::get_current_path(), fl::i18n::to_ustring(cwd));
    EXPECT_EQ(fs::absolute(u"x", u""), fl::i18n::to_ustring(cwd + "/x"));
    EXPECT_EQ(fs::absolute(u"/x", u""), u"/x");
    EXPECT_EQ(fs::absolute(u"x", u"/base"), u"/base/x");
    path_style_context windows(path_style::windows);
    // In the Windows style the current folder appears on drive C: with backslashes, so /tmp
    // becomes C:\tmp.
    fs::ustring wcwd = u"C:" + fl::i18n::to_ustring(cwd);
    for (char16_t& c : wcwd) {
        c = c == u'/' ? u'\\' : c;
    }
    EXPECT_EQ(fs::get_current_path(), wcwd);
    EXPECT_EQ(fs::absolute(u"x/y", u""), wcwd + u"\\x\\y");
    // A drive without a separator means that drive's current folder, and the letter's case does
    // not matter. Only C: has the process's folder, so c:y lands in it while D:y resolves to the
    // root of D:.
    EXPECT_EQ(fs::absolute(u"c:y", u""), wcwd + u"\\y");
    EXPECT_EQ(fs::absolute(u"D:y", u""), u"D:\\y");
    // A leading backslash takes only the drive from the current folder.
    EXPECT_EQ(fs::absolute(u"\\y", u""), u"C:\\y");
    EXPECT_EQ(fs::absolute(u"\\\\s\\x", u""), u"\\\\s\\x");
}

TEST(PathOperations, OpenRefusesFoldersNulAndIllFormedNames) {
    const std::string dir = std::filesystem::temp_directory_path();
    // Cleared so that the EISDIR below can only come from this call. The C library opens a folder
    // for reading without complaint, so the refusal is the work of fs::fopen.
    errno = 0;
    EXPECT_EQ(fs::fopen(fl::i18n::to_ustring(dir), "r"), nullptr);
    EXPECT_EQ(errno, EISDIR);
    // The length of 3 keeps the NUL and the b in the name; from the bare literal the string would
    // end at the a. Cut at the NUL, the name would create a file called a.
    EXPECT_EQ(fs::fopen(std::u16string(u"a\0b", 3), "w"), nullptr);
    EXPECT_EQ(errno, EINVAL);
    // U+DC80..U+DCFF stand for bytes that are not UTF-8; other lone
    // surrogates name nothing.
    EXPECT_EQ(fs::fopen(std::u16string(u"a\xD800"), "w"), nullptr);
    EXPECT_EQ(errno, EILSEQ);
    // U+DC41 would stand for the byte 0x41, but that is ASCII and never needs an escape.
    EXPECT_EQ(fs::fopen(std::u16string(u"a\xDC41"), "w"), nullptr);
    EXPECT_EQ(errno, EILSEQ);
    path_style_context windows(path_style::windows);
    EXPECT_EQ(fs::fopen(u"\\\\server\\share\\f", "r"), nullptr);
    EXPECT_EQ(errno, ENOENT);
    // No drive but C: leads to a file here. access throws for such a path, while status below only
    // reports that nothing exists.
    EXPECT_THROW(fs::access(u"D:\\x", fs::access_exists), fs::PathNotFound);
    EXPECT_THROW(fs::access(std::u16string(u"a\0b", 3), fs::access_exists), fs::InvalidArgument);
    EXPECT_FALSE(fs::status(u"D:\\x").exists());
}

TEST(FileNameConversion, IllFormedBytesBecomeLoneSurrogates) {
    // With true, a byte b that is not part of well-formed UTF-8 becomes the unit 0xDC00 + b, so FF
    // gives U+DCFF and can be turned back. With false it becomes U+FFFD and the byte is lost.
    const fs::codecvt_narrow_string_to_ustring escaping(true);
    EXPECT_EQ(escaping.convert("a\xC3\xA9z"), u"a\u00E9z");
    EXPECT_EQ(escaping.convert("a\xFF\xC3z"), std::u16string(u"a\xDCFF\xDCC3z"));
    // An encoded surrogate is not UTF-8 either, so its three bytes are escaped one by one.
    EXPECT_EQ(escaping.convert("\xED\xA0\x80"), std::u16string(u"\xDCED\xDCA0\xDC80"));
    EXPECT_EQ(fs::codecvt_narrow_string_to_ustring(false).convert("a\xFF"), u"a\uFFFD");
    const fs::codecvt_ustring_to_narrow_string narrow(true);
    EXPECT_EQ(narrow.convert(u"a\u00E9"), "a\xC3\xA9");
    EXPECT_EQ(narrow.convert(std::u16string(u"a\xDCFF\xDCC3z")), "a\xFF\xC3z");
    char out[4];
    // The a takes one byte and U+00E9 two, three in all. With room for 2 the output ends after the
    // a and not in the middle of a character.
    EXPECT_EQ(narrow.convert(out, 2, u"a\u00E9"), 1u);  // the two-byte character does not fit
    EXPECT_EQ(narrow.convert(out, 3, u"a\u00E9"), 3u);
}

// A name whose bytes are not UTF-8 opens, lists and resolves as itself.
TEST(PathOperations, NamesThatAreNotUtf8ReachTheirOwnFile) {
    // The process id keeps runs at the same time out of each other's folder.
    const std::filesystem::path dir =
        std::filesystem::temp_directory_path() / ("kq_names_" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    std::ofstream(dir / "bad\xFF.txt") << "ff";
    std::ofstream(dir / "bad\xEF\xBF\xBD.txt") << "fffd";  // its U+FFFD look-alike
    const std::u16string folder = fl::i18n::to_ustring(dir.string());
    const std::u16string name = std::u16string(u"bad\xDCFF.txt");
    std::FILE* f = fs::fopen(folder + u"/" + name, "r");
    ASSERT_NE(f, nullptr);
    char text[8] = {};
    // Two bytes prove that the right file was opened, as its look-alike holds four. The zeroed
    // array also ends the text for the string comparison below.
    EXPECT_EQ(std::fread(text, 1, sizeof text, f), 2u);
    std::fclose(f);
    EXPECT_STREQ(text, "ff");
    EXPECT_TRUE(fs::exists(folder + u"/" + name));
    // The folder is resolved on both sides because the temporary folder may itself be reached
    // through a link.
    EXPECT_EQ(fs::canonical(folder + u"/" + name, u""), fs::canonical(folder, u"") + u"/" + name);
    std::vector<std::u16string> listed;
    for (d::upath_directory_iterator_impl it(folder, 1, true); it.is_open(); it.increment()) {
        listed.push_back(it.entry().filename());
    }
    // A folder is listed in no fixed order. Sorted by unit, U+DCFF comes before U+FFFD.
    std::sort(listed.begin(), listed.end());
    EXPECT_EQ(listed, (std::vector<std::u16string>{u".", u"..", name, u"bad\uFFFD.txt"}));
    // Written through its UTF-16 name, the file gets the bytes.
    f = fs::fopen(folder + u"/new\xDC80", "w");
    ASSERT_NE(f, nullptr);
    std::fclose(f);
    EXPECT_TRUE(std::filesystem::exists(dir / "new\x80"));
    std::filesystem::remove_all(dir);
}

}  // namespace
