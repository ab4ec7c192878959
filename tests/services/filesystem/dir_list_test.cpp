// Listing records and their name order; the listings with modes and with
// status records over small trees in a temporary folder.

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include <services/filesystem/dir_list.hpp>
#include <ut/malloc.hpp>

#include "fs_support.hpp"

namespace {

using namespace fstest;

// Checks the records that folder listings produce and the order they come in, then lists small
// trees through two families of calls. The first appends status records to the caller's vector,
// which it also sorts when the name holds a wildcard. The second returns one allocated block of
// names, with an optional parallel array of modes, and the caller frees both. The fixtures build
// their trees with relative names, so the temporary folder must already be the current one when
// SetUp runs.
std::vector<std::u16string> namesOf(const std::vector<FileNameWithStat>& records) {
    std::vector<std::u16string> names;
    for (const auto& r : records) {
        names.push_back(r.name);
    }
    return names;
}

TEST(ListingRecords, NameOrderIsByCodeUnitsAlone) {
    std::vector<FileNameWithStatLight> records;
    const std::u16string shuffled[] = {u"file2",  u"a",       u"abcd", u"..",           u"Z",
                                       u"_x",     u"abc.txt", u".",    u"-x",           u",x",
                                       u"file10", u"abc",     u"0",    u"\xD83D\xDE00", u"\xE000"};
    for (const auto& n : shuffled) {
        records.emplace_back(n, nullptr);
    }
    sortByName(records);
    std::vector<std::u16string> names;
    for (const auto& r : records) {
        names.push_back(r.name);
    }
    // Plain comparison of 16-bit units: "," (2C) comes before "-" (2D) and "." (2E), capitals
    // before "_" and small letters, and "file10" before "file2" because "1" is less than "2". The
    // surrogate D83D sorts before E000, although the character it begins has the higher code
    // point.
    const std::vector<std::u16string> expected = {
        u",x",   u"-x",     u".",     u"..",           u"0",
        u"Z",    u"_x",     u"a",     u"abc",          u"abc.txt",
        u"abcd", u"file10", u"file2", u"\xD83D\xDE00", u"\xE000"};
    EXPECT_EQ(names, expected);
}

TEST(ListingRecords, LightRecordDefaultsAndSharedFolder) {
    auto folder = std::make_shared<const std::u16string>(u"/f");
    const FileNameWithStatLight r(u"x", folder);
    EXPECT_FALSE(r.isFolder);
    // The size is a variant: alternative 0 holds a count, and alternative 1 takes the NaN given
    // below for a size that was not taken.
    ASSERT_EQ(r.size.index(), 0u);
    EXPECT_EQ(std::get<0>(r.size), 0u);
    EXPECT_TRUE(r.lastModified.is_not_a_date_time());
    EXPECT_TRUE(r.finalFlag);
    // Compares pointers, not texts: the record shares the caller's folder string instead of
    // copying it.
    EXPECT_EQ(r.folder.get(), folder.get());
    const FileNameWithStatLight notTaken(u".", folder, true, std::nan(""));
    EXPECT_EQ(notTaken.size.index(), 1u);
    const fl::filesystem::file_status d = FileNameWithStat::defaultStatus();
    EXPECT_EQ(d.type, fl::filesystem::file_status::file_not_found);
    EXPECT_EQ(d.permissions, 0u);
    EXPECT_TRUE(d.modification_time.is_not_a_date_time());
    EXPECT_EQ(d.size, 0u);
}

class StatusListing : public testing::Test {
  protected:
    TempDir dir;
    void SetUp() override {
        makeDir("d/sub");
        writeFile("d/b.q");
        writeFile("d/A.q");
        writeFile("d/c.txt");
        writeFile("d/a*.q");  // a name that holds the wildcard itself
    }
};

TEST_F(StatusListing, WildcardPatternListsTheFolderInNameOrder) {
    std::vector<FileNameWithStat> entries;
    entries.emplace_back(u"b.q", FileNameWithStat::defaultStatus());  // the caller's own
    // With the last argument true, a name without "*" adds nothing, so only the caller's own
    // record remains.
    ioGetDirList(u"d/?.q", entries, true);                            // only "*" starts a walk
    EXPECT_EQ(entries.size(), 1u);
    ioGetDirList(u"d/*?.q", entries, true);
    // The caller's record is sorted in with those found and duplicates stay, hence "b.q" twice.
    // The "?" must match one character, and c.txt fails on its ending.
    EXPECT_EQ(namesOf(entries), (std::vector<std::u16string>{u"A.q", u"a*.q", u"b.q", u"b.q"}));
    for (const auto& e : entries) {
        EXPECT_FALSE(e.sharedData);
    }
    entries.clear();
    ioGetDirList(u"d/*", entries, false);
    EXPECT_EQ(namesOf(entries), (std::vector<std::u16string>{u".", u"..", u"A.q", u"a*.q", u"b.q",
                                                             u"c.txt", u"sub"}));
    // The sorted order puts "sub" last and "A.q" at index 2, after "." and "..". The size of 5 is
    // the length of the text writeFile stores when none is given.
    EXPECT_TRUE(entries.back().status.is_directory());
    EXPECT_EQ(entries[2].status.size, 5u);
}

TEST_F(StatusListing, ExactNameIsOneRecordWithoutReadingTheFolder) {
    std::vector<FileNameWithStat> entries;
    entries.emplace_back(u"zz", FileNameWithStat::defaultStatus());
    ioGetDirList(u"d/sub", entries, false);
    ASSERT_EQ(namesOf(entries), (std::vector<std::u16string>{u"zz", u"sub"}));  // not re-sorted
    EXPECT_TRUE(entries[1].status.is_directory());
    entries.clear();
    ioGetDirList(u"d/a*.q", entries, false);  // exists literally: no listing
    EXPECT_EQ(namesOf(entries), std::vector<std::u16string>{u"a*.q"});
    entries.clear();
    std::filesystem::create_symlink("none", "d/dangling");
    // The link's target does not exist, so a record that reports a symlink shows that the link
    // itself was examined, not what it points to.
    ioGetDirList(u"d/dangling", entries, false);
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_TRUE(entries[0].status.is_symlink());
    entries.clear();
    ioGetDirList(u"d/sub", entries, true);  // no wildcard: nothing
    EXPECT_TRUE(entries.empty());
}

TEST_F(StatusListing, CurrentFolderMissingFolderAndLiteralWildcardFolders) {
    std::filesystem::current_path("d");
    std::vector<FileNameWithStat> entries;
    ioGetDirList(u"*.txt", entries, false);
    EXPECT_EQ(namesOf(entries), std::vector<std::u16string>{u"c.txt"});
    // Put in the wrong order on purpose: the missing folder adds nothing, yet the caller's records
    // must come back sorted.
    entries = {FileNameWithStat(u"z", FileNameWithStat::defaultStatus()),
               FileNameWithStat(u"a", FileNameWithStat::defaultStatus())};
    ioGetDirList(u"none/*", entries, false);
    EXPECT_EQ(namesOf(entries), (std::vector<std::u16string>{u"a", u"z"}));  // sorted anyway
    entries.clear();
    // The current folder is now d, where "s*" would match "sub". An expanded folder part would
    // have listed at least "." and "..".
    ioGetDirList(u"s*/*", entries, false);  // the folder part is not expanded
    EXPECT_TRUE(entries.empty());
}

class ModesListing : public testing::Test {
  protected:
    TempDir dir;
    void SetUp() override {
        makeDir("d/sub");
        writeFile("d/b.q");
        // Names that differ only in case need a file system that tells them apart.
        writeFile("d/B.q");
        // The trailing dot keeps this name out of "*.q", but it still appears in a full listing.
        writeFile("d/a.q.");
        writeFile("d/c.txt");
        // The target is relative to the folder that holds the link, so "sub" means d/sub.
        std::filesystem::create_directory_symlink("sub", "d/link");
    }
    // Reads a run of zero-ended names closed by an empty one, so "B.q", "b.q" and a final zero
    // give two entries. It frees the block, so the caller must not use it again, and the block
    // must not be null.
    static std::vector<std::string> names(char* block) {
        std::vector<std::string> out;
        for (const char* p = block; *p; p += std::strlen(p) + 1) {
            out.push_back(p);
        }
        utFree(block);
        return out;
    }
};

struct HostFolder : Dunmarrow::current_working_folder::ICurrentWorkingFolder {
    std::u16string text;
    std::u16string getPathText() const override { return text; }
};

TEST_F(ModesListing, NarrowPatternListsSortedWithModes) {
    unsigned short* modes = nullptr;
    char* block = ioGetDirListWithModes("d/*.q", 0, &modes, boost::none);
    ASSERT_NE(block, nullptr);
    ASSERT_NE(modes, nullptr);
    EXPECT_EQ(modes[0], kModeOther);
    // The modes are an allocation of their own and are freed apart from the names.
    utFree(modes);
    EXPECT_EQ(names(block), (std::vector<std::string>{"B.q", "b.q"}));
    // An empty name part after the slash lists everything, "." and ".." included.
    block = ioGetDirListWithModes("d/", 7, &modes, boost::none);
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(names(block),
              (std::vector<std::string>{".", "..", "B.q", "a.q.", "b.q", "c.txt", "link", "sub"}));
    EXPECT_EQ(modes[0], kModeFolder);
    // Modes run parallel to the sorted names: index 0 is ".", 5 is "c.txt" and 7 is "sub".
    EXPECT_EQ(modes[7], kModeFolder);
    EXPECT_EQ(modes[5], kModeOther);
    utFree(modes);
    // "*.*" also matches names without a dot, such as "link" and "sub", so all eight come back.
    EXPECT_EQ(names(ioGetDirList("d/*.*", 0, boost::none)).size(), 8u);
}

TEST_F(ModesListing, NoFolderPartListsTheHostsFolderAndNothingIsNull) {
    HostFolder host;
    host.text = fl::i18n::to_ustring(dir.path("d"));
    // The process is still in the parent of d, where nothing begins with "c", so the match can
    // only come from the host's folder.
    EXPECT_EQ(names(ioGetDirList("c*", 0, CurrentWorkingFolderRef(host))),
              std::vector<std::string>{"c.txt"});
    // Without a provider, the process's current folder.
    std::filesystem::current_path("d");
    EXPECT_EQ(names(ioGetDirList("c*", 0, boost::none)), std::vector<std::string>{"c.txt"});
    // A marker address that is never dereferenced. When nothing matches, the result is null and
    // the modes pointer is not written, so a caller must not free it then.
    unsigned short* modes = reinterpret_cast<unsigned short*>(0x1);
    EXPECT_EQ(ioGetDirListWithModes("none*", 0, &modes, boost::none), nullptr);
    EXPECT_EQ(modes, reinterpret_cast<unsigned short*>(0x1));  // untouched
    EXPECT_EQ(ioGetDirList("nofolder/x", 0, boost::none), nullptr);
}

TEST_F(ModesListing, WideFolderListsEverythingAndALinkToAFolderIsAFolder) {
    unsigned short* modes = nullptr;
    // This form takes a folder, not a pattern, and lists all of it.
    char16_t* block = ioGetDirListWithModes(fl::i18n::to_ustring(dir.path("d")), &modes);
    std::vector<std::u16string> out;
    for (const char16_t* p = block; *p; p += std::char_traits<char16_t>::length(p) + 1) {
        out.push_back(p);
    }
    utFree(block);
    EXPECT_EQ(out, (std::vector<std::u16string>{u".", u"..", u"B.q", u"a.q.", u"b.q", u"c.txt",
                                                u"link", u"sub"}));
    ASSERT_NE(modes, nullptr);
    EXPECT_EQ(modes[6], kModeFolder);
    EXPECT_EQ(modes[2], kModeOther);
    utFree(modes);
    // Unlike the narrow form, an empty or missing folder gives a block of two zeros instead of
    // null. That block still has to be freed, while the modes pointer stays null.
    for (const std::u16string folder : {u"", u"/none/such"}) {
        modes = nullptr;
        block = ioGetDirListWithModes(folder, &modes);
        EXPECT_EQ(block[0], 0);
        EXPECT_EQ(block[1], 0);
        EXPECT_EQ(modes, nullptr);
        utFree(block);
    }
}

}  // namespace
