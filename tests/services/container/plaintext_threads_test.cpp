// The plain-text reader on several threads: one warning for a file read by
// all of them at once, converters of their own.

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <fl/i18n/charset.hpp>
#include <ox/warnings.hpp>
#include <services/container/qfile_reader.hpp>

#include "tests/services/filesystem/fs_support.hpp"
#include "tests/support/vm.hpp"

namespace {

TEST(PlaintextQfileReaderThreads, OneWarningForOneFileReadAtOnce) {
    const testsupport::ScopedEnv env("KQ_WARN_IF_NOT_UTF8", "1");
    fstest::TempDir dir;
    std::u16string text;
    // The repetition gives the detector enough text to settle on Shift_JIS, as the expected result
    // depends on that guess.
    for (int i = 0; i < 20; ++i) {
        text += u"日本語のテキストファイルです。これはテストの文章で、文字コードを調べます。\n";
    }
    fstest::writeFile(dir.path("jp.q"),
                      fl::i18n::codecvt_ustring_to_string("Shift_JIS", false).convert(text));
    fstest::writeFile(dir.path("u.q"), "caf\xC3\xA9\n");
    matrix::detail::clear_warning_records();
    std::vector<std::thread> threads;
    // One counter per thread. Separate elements of a vector<int> may be written at the same time
    // without a lock, which would not hold for vector<bool>.
    std::vector<int> good(4, 0);
    for (int t = 0; t < 4; ++t) {
        // t is copied because the loop goes on changing it. The rest is taken by reference and
        // outlives the threads, which are joined below.
        threads.emplace_back([&, t] {
            const testsupport::ActiveVm vm;
            std::ostringstream diagnostics;
            PlaintextQfileReader reader(diagnostics);
            for (int i = 0; i < 20; ++i) {
                ioErrorMessage code = ioReadFailed;
                // Odd rounds read the Japanese file and even rounds the UTF-8 one, so a thread
                // keeps switching character sets, 10 reads of each.
                const char* name = i % 2 ? "jp.q" : "u.q";
                const std::u16string got =
                    reader.read_codefile(fl::i18n::to_ustring(dir.path(name)), &code);
                good[t] += code == ioNoError && got == (i % 2 ? text : u"caf\u00E9\n") ? 1 : 0;
            }
        });
    }
    // The counters and the warning records may be read only after all threads have ended.
    for (auto& th : threads) {
        th.join();
    }
    EXPECT_EQ(good, std::vector<int>(4, 20));
    std::size_t warnings = 0;
    for (const auto& w : matrix::detail::warning_records()) {
        warnings += w.id == "ORVANE:fileio:fileNotUTF8" ? 1 : 0;
    }
    // Four threads read jp.q 10 times each, so 40 decodings must share one warning.
    EXPECT_EQ(warnings, 1u);
}

}  // namespace
