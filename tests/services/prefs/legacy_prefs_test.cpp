#include <sys/stat.h>

#include <string>

#include <gtest/gtest.h>

#include <services/prefs/preferences.hpp>
#include <ut/malloc.hpp>

#include "prefs_support.hpp"

namespace {

using prefs_test::TempHome;
namespace fs = std::filesystem;

// svGetPref's answer as text; "(null)" for null.
std::string getPref(const char* name) {
    char* value = svGetPref(name);
    const std::string text = value ? value : "(null)";
    utFree(value);
    return text;
}

TEST(LegacyPrefs, GetReadsTheFirstEntryOfTheName) {
    TempHome home;
    const fs::path file = home.preferences() / "orvane.prf";
    struct Case {
        const char* file;
        const char* name;
        const char* value;
    };
    const Case cases[] = {
        {"#x=1\n  x=Itrue\nx=I2\n", "x", "Itrue"},
        {"x = I5\n", "x", "(null)"},
        {"x = I5\n", "x ", " I5"},
        {"a=b=c\n", "a", "b=c"},
        {"a=I1\nb=I2", "b", "I2"},        // last line without a line end
        {"\r\n\r\nb=I2\r\n", "b", "I2"},  // CR LF line ends
        {"b=I2\rrest\n", "b", "I2"},      // the line is cut at its CR
        {"xx=I1\nx=I2\n", "x", "I2"},     // a longer name does not match
        {"y=x=I1\nx=I2\n", "x", "I2"},    // nor a value
        {"==x=I3\n", "x", "I3"},          // "=" at the start is skipped
        {"x\nx=I2\n", "x", ""},           // an entry without "="
        {"x=\n", "x", ""},                // and one without a value
        {"X=I1\n", "x", "(null)"},        // names are case-sensitive
        {"\t# x=I1\n", "x", "(null)"},
        {"", "x", "(null)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        prefs_test::writeFile(file, c.file);
        EXPECT_EQ(getPref(c.name), c.value);
    }
}

TEST(LegacyPrefs, GetWithoutFileOrFolder) {
    TempHome home;
    EXPECT_EQ(getPref("x"), "(null)");
    fs::create_directories(home.preferences() / "orvane.prf");  // a folder, not a file
    EXPECT_EQ(getPref("x"), "(null)");
    svSetPref("x", 1);
    EXPECT_TRUE(fs::is_directory(home.preferences() / "orvane.prf"));
}

TEST(LegacyPrefs, SetRewritesTheEntryOnly) {
    TempHome home;
    const fs::path file = home.preferences() / "orvane.prf";
    struct Case {
        const char* before;
        const char* name;
        int value;
        const char* after;
    };
    const Case cases[] = {
        {"x=I12345\n", "x", 7, "x=I00007\n"},
        {"x=I5\ny=I1\n", "x", 1234, "x=I1234\ny=I1\n"},
        {"x=Btrue\n", "x", 1, "x=I0001\n"},
        {"x=I100\n", "x", -3, "x=I-03\n"},  // the sign before the zeros
        {"x=I5\n", "x", -2147483647 - 1, "x=I-2147483648\n"},
        {"#x=I9\nx=I5\n", "x", 7, "#x=I9\nx=I7\n"},                // comments are not entries
        {"xx=I5\nyx=I5\nx=I5\n", "x", 7, "xx=I5\nyx=I5\nx=I7\n"},  // nor longer names
        {"y=Ix=5\nx=I5\n", "x", 7, "y=Ix=5\nx=I7\n"},              // nor values
        {"  x=I5\r\nz=I1\r\n", "x", 9, "  x=I9\r\nz=I1\r\n"},
        {"x\ny=I1\n", "x", 3, "x=I3\ny=I1\n"},  // an entry without "="
        {"x=a=b\n", "x", 1, "x=I01\n"},
        {"y=I1\nx=I2", "x", 42, "y=I1\nx=I42"},  // no line end at the end
        {"y=I1\n", "x", 42, "y=I1\n"},           // no such entry
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.before);
        prefs_test::writeFile(file, c.before);
        svSetPref(c.name, c.value);
        EXPECT_EQ(prefs_test::readFile(file), c.after);
    }
}

TEST(LegacyPrefs, SetReplacesTheFileKeepingItsPermissions) {
    TempHome home;
    const fs::path file = home.preferences() / "orvane.prf";
    prefs_test::writeFile(file, "x=I5\n");
    ::chmod(file.c_str(), 0640);
    struct stat before {};
    ::stat(file.c_str(), &before);
    svSetPref("x", 6);
    struct stat after {};
    ::stat(file.c_str(), &after);
    EXPECT_EQ(prefs_test::readFile(file), "x=I6\n");
    EXPECT_NE(before.st_ino, after.st_ino);  // a new file renamed over the old one
    EXPECT_EQ(after.st_mode & 07777, 0640u);
    EXPECT_EQ(std::distance(fs::directory_iterator(home.preferences()), fs::directory_iterator()),
              1);  // no temporary file left
}

TEST(LegacyPrefs, SetCreatesNoFile) {
    TempHome home;
    svSetPref("x", 1);
    EXPECT_FALSE(fs::exists(home.preferences() / "orvane.prf"));
}

}  // namespace
