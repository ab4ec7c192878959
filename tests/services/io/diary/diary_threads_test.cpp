// Two machines on two interpreter threads keep their diaries apart.

#include <services/io/diary/diary.hpp>

#include <gtest/gtest.h>

#include <string>
#include <thread>

#include <boost/make_shared.hpp>

#include <services/io/streams/OVStream.hpp>
#include <services/io/streams/OVStringSink.hpp>
#include <services/io/streams/uout.hpp>

#include "services/filesystem/fs_support.hpp"
#include "support/interpreter.hpp"

namespace {

using testsupport::readFile;

// The diaries are opened by bare names but read back through dir.path, so this relies on names
// given to nmDiaryFcn resolving inside the TempDir for both threads.
TEST(DiaryThreads, EachMachineRecordsOnlyItsOwnText) {
    fstest::TempDir dir;
    constexpr int kLines = 500;
    auto session = [&](const std::u16string& file, const std::u16string& line) {
        testsupport::onInterpreter([&] {
            nmDiaryFcn(file);
            for (int i = 0; i < kLines; ++i) {
                // A new uout for every line makes 500 short-lived streams per thread, which gives
                // the two machines many chances to interleave. There is no explicit flush, so the
                // text has to be in the file once the diary is off.
                services::io::uout out;
                out << line;
            }
            nmDiaryFcn(u"off");
        });
    };
    std::thread a([&] { session(u"a.txt", u"first machine \u00E9\n"); });
    std::thread b([&] { session(u"b.txt", u"second machine \u00FC\n"); });
    a.join();
    b.join();
    std::string expectA, expectB;
    for (int i = 0; i < kLines; ++i) {
        // The texts are written as UTF-16 and compared as bytes: U+00E9 becomes C3 A9 in UTF-8 and
        // U+00FC becomes C3 BC.
        expectA += "first machine \xC3\xA9\n";
        expectB += "second machine \xC3\xBC\n";
    }
    EXPECT_EQ(readFile(dir.path("a.txt")), expectA);
    EXPECT_EQ(readFile(dir.path("b.txt")), expectB);
}

// One machine's diary fails while the other's records: the failure is
// reported once, on the failing machine's error stream only.
TEST(DiaryThreads, AFailingDiaryIsReportedOnlyByItsMachine) {
    fstest::TempDir dir;
    constexpr int kLines = 500;
    auto session = [&](const std::u16string& file, std::string& errors) {
        testsupport::onInterpreter([&] {
            auto sink = boost::make_shared<services::io::OVStringSink>();
            // The sink is pushed from inside the interpreter callback, so it sits on this
            // machine's error stream. It is popped there too, before the machine ends.
            services::io::OVStream::OVErr().push(sink);
            nmDiaryFcn(file);
            for (int i = 0; i < kLines; ++i) {
                services::io::uout out;
                out << u"line of text that fills the diary's buffer now and then\n";
                // Without this flush the typed text could reach the diary ahead of the line still
                // held in out, and b.txt would no longer alternate the two.
                out.flush();
                nmDiaryPutUstr(u"typed\n");
            }
            nmDiaryFcn(u"off");
            services::io::OVStream::OVErr().pop();
            errors = sink->getString();
        });
    };
    std::string failing, recording;
    // On Linux /dev/full opens normally and fails writes with ENOSPC, so the diary starts and the
    // failure appears only when text is written out.
    std::thread a([&] { session(u"/dev/full", failing); });
    std::thread b([&] { session(u"b.txt", recording); });
    a.join();
    b.join();
    // Comparing the whole stream with one message also proves that the later rounds of the 500 add
    // no second report.
    EXPECT_EQ(failing,
              "ORVANE:fileio:diaryWriteFailed: Could not write to the diary file \"/dev/full\": No "
              "space left on device. Text shown meanwhile is missing from it.\n");
    EXPECT_EQ(recording, "");
    std::string expected;
    for (int i = 0; i < kLines; ++i) {
        expected += "line of text that fills the diary's buffer now and then\ntyped\n";
    }
    EXPECT_EQ(readFile(dir.path("b.txt")), expected);
}

}  // namespace
