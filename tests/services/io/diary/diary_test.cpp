// The diary: switching, file names, errors, what reaches the file, closing.

#include <services/io/diary/diary.hpp>

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include <boost/make_shared.hpp>

#include <fl/i18n/convert.hpp>
#include <ovutil/io/RecordStreams.hpp>
#include <ox/matrix.hpp>
#include <search_path/PathManagement.hpp>
#include <services/io/streams/OVStream.hpp>
#include <services/io/streams/OVStringSink.hpp>
#include <services/io/streams/uout.hpp>
#include <services/state/ShutdownRegistryImpl.hpp>
#include <stringarray/StringArray.hpp>

#include "services/filesystem/fs_support.hpp"
#include "support/errors.hpp"
#include "support/vm.hpp"

namespace {

using testsupport::readFile;

using fstest::TempDir;
using testsupport::errorIdOf;

// True for a folder as well as for a file; it tells only that something has that name.
bool exists(const std::string& path) {
    return std::filesystem::exists(path);
}

// Text the command window shows.
void show(const std::u16string& text) {
    // The flush matters: without it the text could still be in the stream when a test reads the
    // diary or turns it off.
    services::io::uout out;
    out << text;
    out.flush();
}

void on() {
    nmDiaryFcn(u"on");
}
void off() {
    nmDiaryFcn(u"off");
}

TEST(Diary, StartsOffNamedDiaryWithNoFile) {
    // The folder is declared before the machine, here and in the other tests, so it is removed
    // last: a machine that ends with its diary on still finds the folder there. Relative diary
    // names end up in it.
    TempDir dir;
    testsupport::ActiveVm vm;
    EXPECT_FALSE(nmIsDiaryEnabled());
    EXPECT_EQ(nmGetDiaryFile(), u"diary");
    EXPECT_FALSE(exists(dir.path("diary")));
}

TEST(Diary, ToggleTwiceRecordsTheTextShownInBetween) {
    TempDir dir;
    testsupport::ActiveVm vm;
    show(u"before\n");
    // Empty text is the toggle: off to on here, on to off at the next such call.
    nmDiaryFcn(u"");
    EXPECT_TRUE(nmIsDiaryEnabled());
    show(u"shown\n");
    nmDiaryFcn(u"");
    EXPECT_FALSE(nmIsDiaryEnabled());
    show(u"after\n");
    EXPECT_EQ(readFile(dir.path("diary")), "shown\n");
}

TEST(Diary, OnAndOffInAnyLetterCaseOtherTextIsAFileName) {
    TempDir dir;
    testsupport::ActiveVm vm;
    for (const char16_t* word : {u"ON", u"On", u"oN", u"on"}) {
        nmDiaryFcn(word);
        EXPECT_TRUE(nmIsDiaryEnabled());
        nmDiaryFcn(u"oFF");
        EXPECT_FALSE(nmIsDiaryEnabled());
    }
    // None of the words was taken for a file name, so the default name is still there.
    EXPECT_EQ(nmGetDiaryFile(), u"diary");
    // Spaces are not trimmed and a longer word is not matched by its beginning, so these are
    // names.
    for (const char16_t* name : {u" on", u"on ", u"offx"}) {
        nmDiaryFcn(name);
        EXPECT_TRUE(nmIsDiaryEnabled());
        EXPECT_EQ(nmGetDiaryFile(), name);
        // Turning the diary on creates the file at once, before any text is shown.
        EXPECT_TRUE(exists(dir.path(fl::i18n::to_string(name))));
        off();
    }
}

TEST(Diary, OnWhileOnAndOffWhileOffChangeNothingButStillNotify) {
    TempDir dir;
    testsupport::ActiveVm vm;
    std::vector<std::u16string> folders;
    // The observer holds a reference to the local list, so it must be removed before the test
    // returns, as the last statement does.
    Dunmarrow::PathManagement::testing::set_notification_observer(
        [&](const foundation::storage::vfs::AbsoluteIRI& folder) {
            folders.push_back(folder.getPath());
        });
    off();
    EXPECT_FALSE(exists(dir.path("diary")));
    on();
    on();
    EXPECT_TRUE(nmIsDiaryEnabled());
    off();
    const std::u16string here = fl::i18n::to_ustring(dir.path());
    // Four calls give four notices, the first off and the second on among them, though neither
    // changed the diary's state.
    EXPECT_EQ(folders, (std::vector<std::u16string>{here, here, here, here}));
    Dunmarrow::PathManagement::testing::set_notification_observer({});
}

TEST(Diary, NameOf1280UnitsIsTakenOneMoreIsTooLong) {
    TempDir dir;
    testsupport::ActiveVm vm;
    const std::u16string longest(1280, u'x');
    // Setting a name while the diary is off opens nothing, so a name no usual file system would
    // accept can test the limit.
    nmSetDiaryFile(longest);
    EXPECT_EQ(nmGetDiaryFile(), longest);
    EXPECT_EQ(errorIdOf([] { nmSetDiaryFile(std::u16string(1281, u'y')); }),
              "ORVANE:fileio:filenameTooLong");
    // The refused name did not replace the one set before.
    EXPECT_EQ(nmGetDiaryFile(), longest);
    // The diary needs a name it can open before it is turned on; the 1280-unit one would fail
    // there.
    nmSetDiaryFile(u"short.txt");
    on();
    // The limit holds for the command too; the open diary stays as it is.
    EXPECT_EQ(errorIdOf([] { nmDiaryFcn(std::u16string(1281, u'y')); }),
              "ORVANE:fileio:filenameTooLong");
    EXPECT_TRUE(nmIsDiaryEnabled());
    EXPECT_EQ(nmGetDiaryFile(), u"short.txt");
}

TEST(Diary, FolderAsTheDiaryRaisesPathIsADirectoryAndStaysOff) {
    TempDir dir;
    testsupport::ActiveVm vm;
    fstest::makeDir(dir.path("sub"));
    try {
        nmDiaryFcn(u"sub");
        FAIL() << "no error";
    } catch (const foundation::core::except::IMsgIDException& e) {
        EXPECT_EQ(e.get_error_id(), "ORVANE:fileio:pathIsADirectory");
        EXPECT_STREQ(e.what(), "Unable to use \"sub\" as a file: it is a folder.");
    }
    EXPECT_FALSE(nmIsDiaryEnabled());
    // The name is taken over before the file is opened, so it stays even though opening failed.
    EXPECT_EQ(nmGetDiaryFile(), u"sub");
}

TEST(Diary, NameInAMissingFolderRaisesFileNotFound) {
    TempDir dir;
    testsupport::ActiveVm vm;
    // The missing folder is not created for the diary; the call fails and, as with a folder, keeps
    // the new name.
    EXPECT_EQ(errorIdOf([] { nmDiaryFcn(u"missing/d.txt"); }), "ORVANE:fileio:fileNotFound");
    EXPECT_FALSE(nmIsDiaryEnabled());
    EXPECT_EQ(nmGetDiaryFile(), u"missing/d.txt");
}

TEST(Diary, AnExistingFileKeepsItsContentsAndGrows) {
    TempDir dir;
    testsupport::ActiveVm vm;
    // The file exists before the diary opens it, so this shows that opening appends and does not
    // truncate.
    fstest::writeFile(dir.path("diary"), "old\n");
    on();
    show(u"new\n");
    off();
    EXPECT_EQ(readFile(dir.path("diary")), "old\nnew\n");
}

TEST(Diary, TextIsWrittenAsUtf8FromBothStreamKindsAndNarrowText) {
    TempDir dir;
    testsupport::ActiveVm vm;
    on();
    // U+1F600 is two units in UTF-16 but must become the one four-byte sequence F0 9F 98 80, not
    // two separately converted halves.
    show(u"gr\u00FC\u00DFe \U0001F600\n");
    services::io::OVStream& out = services::io::OVStream::OVOut();
    out << "caf\xC3";  // a character split over two writes
    // The C3 written just before is held until this A9 completes it, so the file gets one whole
    // character.
    out << "\xA9\n";
    out.flush();
    {
        // This stream gets no explicit flush; its scope ends before the diary is turned off, so
        // its text is still recorded.
        services::io::uerr err;
        err << u"\u00E9rror\n";
    }
    off();
    EXPECT_EQ(readFile(dir.path("diary")),
              "gr\xC3\xBC\xC3\x9F"
              "e \xF0\x9F\x98\x80\ncaf\xC3\xA9\n\xC3\xA9rror\n");
}

TEST(Diary, MovingAnOpenDiaryClosesTheOldFileAndOpensTheNew) {
    TempDir dir;
    testsupport::ActiveVm vm;
    nmDiaryFcn(u"a.txt");
    show(u"one\n");
    nmSetDiaryFile(u"b.txt");
    EXPECT_TRUE(nmIsDiaryEnabled());
    // Read while the diary is still on: the move itself closed a.txt, so its text is already
    // complete on disk.
    EXPECT_EQ(readFile(dir.path("a.txt")), "one\n");
    show(u"two\n");
    off();
    EXPECT_EQ(readFile(dir.path("a.txt")), "one\n");
    EXPECT_EQ(readFile(dir.path("b.txt")), "two\n");
}

TEST(Diary, MovingToAFolderLeavesTheDiaryOffWithTheNewName) {
    TempDir dir;
    testsupport::ActiveVm vm;
    fstest::makeDir(dir.path("sub"));
    on();
    show(u"kept\n");
    // The old file is closed before the new one is tried. When that fails there is nothing to go
    // back to, so the diary ends up off, with its earlier text kept.
    EXPECT_EQ(errorIdOf([] { nmSetDiaryFile(u"sub"); }), "ORVANE:fileio:pathIsADirectory");
    EXPECT_FALSE(nmIsDiaryEnabled());
    EXPECT_EQ(nmGetDiaryFile(), u"sub");
    EXPECT_EQ(readFile(dir.path("diary")), "kept\n");
}

// Pending text goes to the diary file when it closes; nothing written
// afterwards through a stream held from before reaches a file opened later
// (which may get the same descriptor).
TEST(Diary, NoByteReachesAFileOpenedAfterTheClose) {
    TempDir dir;
    testsupport::ActiveVm vm;
    on();
    nmDiaryPutUstr(u"pending");  // buffered, not flushed
    // This reference keeps the stream object alive past the close, as any holder of the pointer
    // might.
    const ovutil::io::RecordStreamPtr stale = ovutil::io::GetDiaryStreamPtr();
    ASSERT_TRUE(stale);
    off();
    EXPECT_FALSE(ovutil::io::GetDiaryStreamPtr());
    // POSIX gives out the lowest free descriptor, so this file probably gets the number the diary
    // just released. A late write through the old number would land in it.
    std::FILE* later = std::fopen(dir.path("later.txt").c_str(), "w");
    ASSERT_NE(later, nullptr);
    *stale << u"stale text";
    stale->flush();
    show(u"shown later\n");
    std::fclose(later);
    // Closing wrote out the buffered word, and the stale stream added nothing after it.
    EXPECT_EQ(readFile(dir.path("diary")), "pending");
    EXPECT_EQ(readFile(dir.path("later.txt")), "");
}

TEST(Diary, AMachineEndingWithItsDiaryOnClosesIt) {
    TempDir dir;
    {
        testsupport::ActiveVm vm;
        on();
        show(u"last words\n");
        // One text was flushed and this one is only buffered; the closing at the machine's end
        // must write both, in order.
        nmDiaryPutUstr(u"unflushed");
    }
    // Opened only after the machine is gone, so anything it still wrote to its old descriptor
    // would show up in this file.
    std::FILE* later = std::fopen(dir.path("later.txt").c_str(), "w");
    ASSERT_NE(later, nullptr);
    std::fclose(later);
    EXPECT_EQ(readFile(dir.path("diary")), "last words\nunflushed");
    EXPECT_EQ(readFile(dir.path("later.txt")), "");
}

TEST(Diary, PreTerminationOfTheProcessRegistryTurnsItOff) {
    TempDir dir;
    testsupport::ActiveVm vm;
    on();
    show(u"session\n");
    // The diary is closed here, while its machine is still alive, so the file can be read at once.
    ShutdownRegistry::PreTerminateApps(false);
    EXPECT_FALSE(nmIsDiaryEnabled());
    EXPECT_EQ(readFile(dir.path("diary")), "session\n");
    // One participant for the process, however many machines had a diary.
    testsupport::ActiveVm other;
    on();
    auto* again = new ShutdownObject("CloseDiary");
    // The second machine's diary is open by now, yet the name is registered already and the
    // newcomer is refused. A refused object stays with the caller, which is why the test deletes
    // it.
    EXPECT_FALSE(ShutdownRegistry::TryRegisterObject(again, false));
    delete again;
    off();
}

TEST(Diary, DirectTextOnlyWhileOnAndWhileTheTopSinkRecords) {
    TempDir dir;
    testsupport::ActiveVm vm;
    nmDiaryPutUstr(u"off\n");
    on();
    nmDiaryPutUstr(u"direct\n");
    services::io::OVStream& out = services::io::OVStream::OVOut();
    // With a string sink on top, output is being captured and the diary must miss both the shown
    // and the direct text, though it is still on.
    out.push(boost::make_shared<services::io::OVStringSink>());
    nmDiaryPutUstr(u"captured\n");
    show(u"to the string\n");
    out.pop();
    off();
    nmDiaryPutUstr(u"off again\n");
    EXPECT_EQ(readFile(dir.path("diary")), "direct\n");
}

TEST(Diary, EachMachineHasItsOwnDiary) {
    TempDir dir;
    testsupport::ActiveVm first;
    nmDiaryFcn(u"first.txt");
    {
        testsupport::ActiveVm second;
        // The first machine's open diary is not inherited: the second starts off, with the default
        // name.
        EXPECT_FALSE(nmIsDiaryEnabled());
        EXPECT_EQ(nmGetDiaryFile(), u"diary");
        show(u"second machine\n");
    }
    // The first machine is active again and its diary was on all along; the file must hold this
    // line but not the second machine's.
    show(u"first machine\n");
    off();
    EXPECT_EQ(readFile(dir.path("first.txt")), "first machine\n");
}

// Calls the builtin with an argument count and array. The copy is needed because data() of the
// const vector would not give the pointer type the builtin takes.
void callBuiltin(int nlhs, const std::vector<const oxArray*>& inputs) {
    oxArray* outputs[1] = {nullptr};
    std::vector<const oxArray*> in = inputs;
    nmFullDiaryFcn(nlhs, outputs, static_cast<int>(in.size()), in.data());
}

TEST(Diary, BuiltinChecksItsArgumentsFirst) {
    TempDir dir;
    testsupport::ActiveVm vm;
    // This local hides the helper on() for the rest of the test.
    matrix::array_ptr on(oxCreateString("on"));
    matrix::array_ptr number = matrix::create(1.0);
    EXPECT_EQ(errorIdOf([&] { callBuiltin(1, {on.get()}); }), "ORVANE:maxlhs");
    EXPECT_EQ(errorIdOf([&] { callBuiltin(0, {on.get(), on.get()}); }), "ORVANE:maxrhs");
    EXPECT_EQ(errorIdOf([&] { callBuiltin(0, {number.get()}); }), "ORVANE:ox:cannedError");
    // Two of the refused calls carried a valid "on", so a check made after switching would have
    // left the diary on.
    EXPECT_FALSE(nmIsDiaryEnabled());
}

TEST(Diary, BuiltinTakesTextOrToggles) {
    TempDir dir;
    testsupport::ActiveVm vm;
    // One argument is a character array and the others are string arrays; the builtin must accept
    // both kinds.
    matrix::array_ptr on(oxCreateString("ON"));
    matrix::array_ptr name = Dunmarrow::String::createStringArray(u"named.txt");
    matrix::array_ptr empty = Dunmarrow::String::createStringArray(u"");
    callBuiltin(0, {on.get()});
    EXPECT_TRUE(nmIsDiaryEnabled());
    // No argument toggles just as empty text does: this call turns the diary off and the next one
    // turns it on again.
    callBuiltin(0, {});
    EXPECT_FALSE(nmIsDiaryEnabled());
    callBuiltin(0, {empty.get()});
    EXPECT_TRUE(nmIsDiaryEnabled());
    // A name given while the diary is on moves it to that file and does not toggle it.
    callBuiltin(0, {name.get()});
    EXPECT_TRUE(nmIsDiaryEnabled());
    EXPECT_EQ(nmGetDiaryFile(), u"named.txt");
    EXPECT_TRUE(exists(dir.path("named.txt")));
    off();
}

}  // namespace
