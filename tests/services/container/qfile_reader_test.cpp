// The code-file readers and their selection.

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include <services/container/qfile_reader.hpp>
#include <services/container/unsaved_contents.hpp>

#include "tests/services/container/container_support.hpp"
#include "tests/services/filesystem/fs_support.hpp"
#include "tests/support/vm.hpp"

namespace {

using fstest::TempDir;
using fstest::writeFile;

// Answers its tag as the text (and through the identifier, the tag plus
// "@").
class TagReader : public QfileReader {
  public:
    explicit TagReader(std::u16string tag) : fTag(std::move(tag)) {}

  private:
    // The fixed ioNoError lets a test tell a call that reached this reader from one refused by
    // name, where the switch itself answers ioNotRead.
    std::u16string read_codefile_impl(const std::u16string&, ioErrorMessage* error) override {
        *error = ioNoError;
        return fTag;
    }
    std::u16string read_codefile_vfs_impl(const foundation::storage::vfs::AbsoluteIRI&,
                                          ioErrorMessage* error) override {
        *error = ioNoError;
        // The added "@" shows which overload was taken: "default@" can only come from a call made
        // with an identifier.
        return fTag + u"@";
    }
    std::u16string fTag;
};

TEST(SwitchableQfileReader, ChoiceOfReaderByName) {
    TempDir dir;
    // Only a default reader is given here, so names with the rich and packaged suffixes go to
    // readers of the switch's own, which answer ioNotFound rather than the tag.
    SwitchableQfileReader reader(new TagReader(u"default"));
    // The rich and packaged readers find no package at these paths (9).
    struct Case {
        const char* name;
        const char16_t* text;
        ioErrorMessage code;
    };
    const Case cases[] = {
        {"a.q", u"default", ioNoError},
        {"A.Q", u"default", ioNoError},
        {"a.qapp", u"default", ioNoError},
        {"a.ovx", u"", ioNotFound},
        {"a.ovapp", u"", ioNotFound},
        {"a.tfx", u"", ioNotFound},
        // The reader is chosen by the name as given: in capitals, the default.
        {"A.OVX", u"default", ioNoError},
        {"a.OvApp", u"default", ioNoError},
        {"A.TFX", u"default", ioNoError},
        {"a.txt", u"", ioNotRead},
        {"a.q.bak", u"", ioNotRead},
        {"q", u"", ioNotRead},
    };
    for (const Case& c : cases) {
        // No row expects ioReadFailed, so a call that left the code unset would fail the
        // comparison below.
        ioErrorMessage code = ioReadFailed;
        const std::u16string text =
            reader.read_codefile(fl::i18n::to_ustring(dir.path(c.name)), &code);
        EXPECT_EQ(text, c.text) << c.name;
        EXPECT_EQ(code, c.code) << c.name;
    }
    ioErrorMessage code = ioReadFailed;
    // The capital ".Q" is accepted in an identifier too, as "A.Q" is in a path, and the "@" proves
    // that the identifier was not turned into a plain path first.
    EXPECT_EQ(reader.read_codefile(foundation::storage::vfs::AbsoluteIRI(u"mem:///x/b.Q"), &code),
              u"default@");
    EXPECT_EQ(code, ioNoError);
    // An empty name has no extension to choose by, so it is refused, and the ioNoError left from
    // the call before must be overwritten.
    EXPECT_EQ(reader.read_codefile(u"", &code), u"");
    EXPECT_EQ(code, ioNotRead);
}

TEST(SwitchableQfileReader, TestReaderByPredicate) {
    // The predicate sees the name before the extension counts: "/w/t.ovx" ends with "t.ovx" and
    // goes to the test reader, while "/w/u.ovx" does not and falls to the default.
    SwitchableQfileReader reader(
        new TagReader(u"test"), new TagReader(u"default"),
        [](const std::u16string& name) { return name.ends_with(u"t.ovx"); });
    ioErrorMessage code = ioReadFailed;
    EXPECT_EQ(reader.read_codefile(u"/w/t.ovx", &code), u"test");
    EXPECT_EQ(reader.read_codefile(u"/w/u.ovx", &code), u"default");  // no rich reader here
    EXPECT_EQ(reader.read_codefile(u"/w/u.tfx", &code), u"default");
    EXPECT_EQ(code, ioNoError);
}

TEST(SwitchableQfileReader, EmptyPredicateRaises) {
    // The braces make an empty predicate. Construction accepts it, and the first read raises, even
    // for a plain ".q" name.
    SwitchableQfileReader reader(new TagReader(u"test"), new TagReader(u"default"), {});
    ioErrorMessage code = ioReadFailed;
    EXPECT_THROW((void)reader.read_codefile(u"/w/a.q", &code), boost::bad_function_call);
}

TEST(QfileReader, UnsavedTextWinsOverTheFile) {
    TempDir dir;
    writeFile(dir.path("a.q"), "on disk");
    writeFile(dir.path("b.txt"), "on disk");
    const testsupport::ActiveVm vm;  // the plain-text reader's diagnostics go to its output
    SwitchableQfileReader reader(new PlaintextQfileReader());
    // The table is one object for the whole process, so entries left behind would be seen by later
    // tests that expect it to be empty.
    UnsavedFileContentsMap& map = UnsavedFileContentsMap::GetInstance();
    // Insertion and erasure build their keys in the same canonical form, which must also be the
    // form the reader derives from a plain path.
    const auto key = [&](const char* name) {
        return foundation::storage::vfs::toCanonicalAbsoluteIRI(
            u"file", fl::i18n::to_ustring(dir.path(name)));
    };
    map.insert(key("a.q"), u"unsaved");
    map.insert(key("missing.q"), u"never saved");
    // Neither this name nor missing.q is on disk. An empty entry must still give ioNoError, which
    // separates empty unsaved text from no entry at all.
    map.insert(key("empty.q"), u"");
    // The suffix is judged before the table can help: b.txt has an entry and a file on disk, yet
    // the read is refused with ioNotRead.
    map.insert(key("b.txt"), u"unsaved");
    struct Case {
        const char* name;
        const char16_t* text;
        ioErrorMessage code;
    };
    const Case cases[] = {{"a.q", u"unsaved", ioNoError},
                          {"missing.q", u"never saved", ioNoError},
                          {"empty.q", u"", ioNoError},
                          {"b.txt", u"", ioNotRead}};
    for (const Case& c : cases) {
        ioErrorMessage code = ioReadFailed;
        EXPECT_EQ(reader.read_codefile(fl::i18n::to_ustring(dir.path(c.name)), &code), c.text)
            << c.name;
        EXPECT_EQ(code, c.code) << c.name;
    }
    ioErrorMessage code = ioReadFailed;
    // The identifier form of the path must lead to the same entry as the plain path did.
    EXPECT_EQ(reader.read_codefile(foundation::storage::vfs::AbsoluteIRI(
                                       u"file://" + fl::i18n::to_ustring(dir.path("a.q"))),
                                   &code),
              u"unsaved");
    EXPECT_EQ(code, ioNoError);
    for (const char* name : {"a.q", "missing.q", "empty.q", "b.txt"}) {
        // A true result shows that the reads above left the entries in place.
        EXPECT_TRUE(map.try_erase(key(name)));
    }
    // With the entry gone the same reader returns the disk text, so the table is asked on each
    // read and no earlier answer is kept.
    EXPECT_EQ(reader.read_codefile(fl::i18n::to_ustring(dir.path("a.q")), &code), u"on disk");
}

}  // namespace
