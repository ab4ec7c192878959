// Plain-text code files: character sets, byte-order marks, the not-UTF-8
// warning (once per process: each case runs in its own process).

#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>
#include <string>

#include <fl/i18n/charset.hpp>
#include <foundation/log/admin.hpp>
#include <foundation/log/capture.hpp>
#include <ox/warnings.hpp>
#include <services/container/qfile_reader.hpp>

#include "tests/services/filesystem/fs_support.hpp"
#include "tests/support/vm.hpp"

namespace {

using fstest::TempDir;
using fstest::writeFile;

// Builds a new reader for this one call. What must be remembered between calls, such as the names
// already warned about, therefore cannot live in the reader.
std::u16string readPlain(const std::string& path, ioErrorMessage& code, std::ostream& diagnostics) {
    PlaintextQfileReader reader(diagnostics);
    return reader.read_codefile(fl::i18n::to_ustring(path), &code);
}

// Enough Japanese text for the detector to be sure, with U+001C and U+001A.
std::u16string japanese() {
    std::u16string text;
    for (int i = 0; i < 20; ++i) {
        text += u"日本語のテキストファイルです。これはテストの文章で、文字コードを調べます。\n";
    }
    // The two control characters come last, after the text that settles the character set, so the
    // tests can see how a Shift_JIS reading treats them.
    return text + u"a\u001Cb\u001Ac\n";
}

// Gives the bytes a Shift_JIS editor would save, which for the Japanese text are not valid UTF-8.
std::string shiftJis(const std::u16string& text) {
    return fl::i18n::codecvt_ustring_to_string("Shift_JIS", false).convert(text);
}

TEST(PlaintextQfileReader, DecodingTable) {
    TempDir dir;
    struct Case {
        const char* name;
        std::string bytes;
        std::u16string text;
    };
    // One byte-order mark is dropped and no more: twobom.q keeps its second one as U+FEFF. In the
    // literals a hex escape runs on through any hex digit, so the characters right after one, such
    // as x, y or s, are ones that end it.
    const Case cases[] = {
        {"plain.q", "x = 1;\n", u"x = 1;\n"},
        {"bom.q", "\xEF\xBB\xBFx = 1;\n", u"x = 1;\n"},
        {"twobom.q", "\xEF\xBB\xBF\xEF\xBB\xBFy", u"\uFEFFy"},
        {"utf8.q", "s = 'caf\xC3\xA9 \xE2\x82\xAC';\n", u"s = 'caf\u00E9 \u20AC';\n"},
        {"empty.q", "", u""},
        // 8-bit text no guess fits (the detector's UTF-16 guesses lack the
        // shape) reads as ISO-8859-1.
        {"latin1.q", "caf\xE9\n", u"caf\u00E9\n"},
        {"comment.q", "x = 1; % r\xE9sum\xE9\n", u"x = 1; % r\u00E9sum\u00E9\n"},
        // A guess whose conversion fails on these bytes gives way to ISO-8859-1.
        {"misguess.q", "x\xFF\xFE", u"x\u00FF\u00FE"},
        // A Shift_JIS guess that does not fit: its control-character swap
        // does not apply to the ISO-8859-1 reading.
        {"sjisunfit.q", "\xBBUT\xEF\xBB\xBF{\x8C\xEA\xD9$g\x1C\n",
         u"\u00BBUT\u00EF\u00BB\u00BF{\u008C\u00EA\u00D9$g\u001C\n"},
        {"sjis.q", shiftJis(japanese()),
         [] {
             std::u16string t = japanese();
             // The tail is written as a, U+001C, b, U+001A, c and is expected back with U+001A in
             // both places. The Japanese lines must come back unchanged.
             std::replace(t.begin(), t.end(), u'\u001C', u'\u001A');
             return t;
         }()},
    };
    for (const Case& c : cases) {
        writeFile(dir.path(c.name), c.bytes);
        // Set to a failure for the row, so ioNoError has to come from this read, also for the
        // empty file.
        ioErrorMessage code = ioReadFailed;
        std::ostringstream diagnostics;
        EXPECT_EQ(readPlain(dir.path(c.name), code, diagnostics), c.text) << c.name;
        EXPECT_EQ(code, ioNoError) << c.name;
    }
}

TEST(PlaintextQfileReader, UnreadableFilesKeepTheBufferCodes) {
    TempDir dir;
    std::ostringstream diagnostics;
    ioErrorMessage code = ioNoError;
    EXPECT_EQ(readPlain(dir.path("missing.q"), code, diagnostics), u"");
    // The path overload says ioNotRead for a missing file, while the overload taking an IRI says
    // ioNotFound for the same one below. Callers cannot compare the codes across the two.
    EXPECT_EQ(code, ioNotRead);
    PlaintextQfileReader reader(diagnostics);
    EXPECT_EQ(reader.read_codefile(foundation::storage::vfs::AbsoluteIRI(
                                       u"file://" + fl::i18n::to_ustring(dir.path("missing.q"))),
                                   &code),
              u"");
    EXPECT_EQ(code, ioNotFound);
}

TEST(PlaintextQfileReader, ThroughTheVirtualFileSystem) {
    TempDir dir;
    // The mark must be dropped on this route as well, leaving two characters of the five bytes.
    writeFile(dir.path("v.q"), "\xEF\xBB\xBFz\n");
    std::ostringstream diagnostics;
    PlaintextQfileReader reader(diagnostics);
    ioErrorMessage code = ioReadFailed;
    EXPECT_EQ(reader.read_codefile(foundation::storage::vfs::AbsoluteIRI(
                                       u"file://" + fl::i18n::to_ustring(dir.path("v.q"))),
                                   &code),
              u"z\n");
    EXPECT_EQ(code, ioNoError);
}

// Counts the records with this one identifier since the last clear, so other warnings do not
// disturb the tests.
std::size_t notUtf8Warnings() {
    std::size_t n = 0;
    for (const auto& w : matrix::detail::warning_records()) {
        n += w.id == "ORVANE:fileio:fileNotUTF8" ? 1 : 0;
    }
    return n;
}

TEST(PlaintextQfileReader, WarnsOncePerNameWhenAskedTo) {
    // Must come before the first readPlain, because the switch is read at the first decoding and
    // kept from then on.
    const testsupport::ScopedEnv env("KQ_WARN_IF_NOT_UTF8", "");
    // Warning records need an active machine. Without one, the same read leaves none, as the last
    // test of this group shows.
    const testsupport::ActiveVm vm;
    TempDir dir;
    writeFile(dir.path("jp.q"), shiftJis(japanese()));
    writeFile(dir.path("jp2.q"), shiftJis(japanese()));
    writeFile(dir.path("u.q"), "plain\n");
    matrix::detail::clear_warning_records();
    std::ostringstream diagnostics;
    ioErrorMessage code = ioReadFailed;
    (void)readPlain(dir.path("jp.q"), code, diagnostics);
    // An ASSERT and not an EXPECT, because back() on an empty list below would be undefined.
    ASSERT_EQ(notUtf8Warnings(), 1u);
    const auto records = matrix::detail::warning_records();
    EXPECT_EQ(records.back().message,
              "The code file \"" + dir.path("jp.q") + "\" is not encoded in UTF-8.");
    (void)readPlain(dir.path("jp.q"), code, diagnostics);  // same name: no second warning
    (void)readPlain(dir.path("u.q"), code, diagnostics);   // UTF-8: none
    EXPECT_EQ(notUtf8Warnings(), 1u);
    (void)readPlain(dir.path("jp2.q"), code, diagnostics);  // a new name
    // The second file has the same content as the first, so it is the name that decides whether a
    // warning is new.
    EXPECT_EQ(notUtf8Warnings(), 2u);
    EXPECT_EQ(code, ioNoError);
}

TEST(PlaintextQfileReader, Latin1TextIsNotUtf8) {
    const testsupport::ScopedEnv env("KQ_WARN_IF_NOT_UTF8", "1");
    const testsupport::ActiveVm vm;
    TempDir dir;
    writeFile(dir.path("a.q"), "caf\xE9\n");
    matrix::detail::clear_warning_records();
    std::ostringstream diagnostics;
    ioErrorMessage code = ioReadFailed;
    EXPECT_EQ(readPlain(dir.path("a.q"), code, diagnostics), u"caf\u00E9\n");
    EXPECT_EQ(code, ioNoError);
    // Text read through the ISO-8859-1 fallback counts as not UTF-8 too, although no character set
    // was recognised and the read succeeded.
    EXPECT_EQ(notUtf8Warnings(), 1u);
}

TEST(PlaintextQfileReader, NoWarningWhenTheVariableIsUnset) {
    const testsupport::ScopedEnv env("KQ_WARN_IF_NOT_UTF8", nullptr);
    const testsupport::ActiveVm vm;
    TempDir dir;
    writeFile(dir.path("jp.q"), shiftJis(japanese()));
    matrix::detail::clear_warning_records();
    std::ostringstream diagnostics;
    ioErrorMessage code = ioReadFailed;
    (void)readPlain(dir.path("jp.q"), code, diagnostics);
    // Set later: the switch was read at the first decoding.
    const testsupport::ScopedEnv later("KQ_WARN_IF_NOT_UTF8", "1");
    // A new name is needed here: with jp.q again, the rule of one warning per name could explain
    // the silence, and not the switch that stayed off.
    writeFile(dir.path("jp2.q"), shiftJis(japanese()));
    (void)readPlain(dir.path("jp2.q"), code, diagnostics);
    EXPECT_EQ(notUtf8Warnings(), 0u);
}

TEST(PlaintextQfileReader, WithoutAMachineOnlyTheDiagnosticRecord) {
    const testsupport::ScopedEnv env("KQ_WARN_IF_NOT_UTF8", "yes");
    // Lets records of type 8 through on the reader's channel. It has to be set before the reads,
    // and the empty spec at the end takes it back.
    foundation::log::local::admin::get()->set_spec("services::container::QfileReader=8");
    foundation::log::CaptureSink capture;
    TempDir dir;
    writeFile(dir.path("jp.q"), shiftJis(japanese()));
    matrix::detail::clear_warning_records();
    std::ostringstream diagnostics;
    ioErrorMessage code = ioReadFailed;
    (void)readPlain(dir.path("jp.q"), code, diagnostics);
    (void)readPlain(dir.path("jp.q"), code, diagnostics);
    // With no ActiveVm in this test, no warning is recorded even though the switch is on. The
    // message goes to the log alone.
    EXPECT_EQ(notUtf8Warnings(), 0u);
    std::vector<std::string> texts;
    for (const auto& r : capture.records()) {
        // Other channels and types may also be captured, so just the reader's own records are
        // kept.
        if (r.channel == "services::container::QfileReader" && r.type == 8) {
            texts.push_back(r.text);
        }
    }
    // Comparing with a list of one checks the wording and also that the second read of jp.q added
    // nothing.
    EXPECT_EQ(texts, std::vector<std::string>{"The code file \"" + dir.path("jp.q") +
                                              "\" is not encoded in UTF-8."});
    foundation::log::local::admin::get()->set_spec("");
}

}  // namespace
