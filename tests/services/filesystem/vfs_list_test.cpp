// Listing over the virtual file system and the recursive glob, over small
// trees in a temporary folder and in an in-memory provider that can fail.

#include <boost/date_time/gregorian/gregorian_types.hpp>
#include <map>
#include <string>
#include <vector>

#include <services/filesystem/dir_list.hpp>
#include <ut/interrupt.hpp>

#include "fs_support.hpp"

namespace {

using namespace fstest;
namespace vfs = foundation::storage::vfs;
namespace provider = foundation::storage::provider;

// Lists folders and runs recursive globs, then compares the names, folder texts, sizes and times
// in the records they give. Local tests work on a real temporary tree; tests that need failures,
// interrupts or missing sizes go through an in-memory provider, which the storage system picks by
// the scheme of the address. The base fixture sets that provider and clears the interrupt flag
// before and after a test, because both outlive the test object. The glob fixture adds a fixed
// tree and gathers records in one vector, so a test that globs again clears it first.
std::u16string u(const std::string& s) {
    return fl::i18n::to_ustring(s);
}

std::vector<std::u16string> namesOf(const std::vector<FileNameWithStatLight>& records) {
    std::vector<std::u16string> names;
    for (const auto& r : records) {
        names.push_back(r.name);
    }
    return names;
}

// Folders and files by path ("/a/b"), listed in insertion order; paths in
// `failing` throw their code from every call on them.
class MemoryProvider : public provider::Provider {
  public:
    struct Node {
        bool folder = false;
        std::uint64_t size = 0;
        // When false, fileAttributes reports that there is no size, which the glob turns into the
        // second alternative of a record's size.
        bool hasSize = true;
        // Bare names, not paths; list joins them to the folder's path again to look up each child.
        std::vector<std::u16string> children;
    };
    // The root exists from the start, so a first-level path has a parent to be appended to.
    std::map<std::u16string, Node> nodes{{u"/", Node{true}}};
    std::map<std::u16string, int> failing;
    bool interruptOnList = false;

    // Parents have to be added before their children: the parent is reached through operator[],
    // which would make a missing one as a plain file. Adding a path twice drops its children and
    // lists its name twice.
    void add(const std::u16string& path, bool folder, std::uint64_t size = 0, bool hasSize = true) {
        nodes[path] = Node{folder, size, hasSize, {}};
        const std::size_t slash = path.rfind(u'/');
        // For "/f/x.q" the last slash is at 2, giving parent "/f" and name "x.q". For "/f" it is
        // at 0, where the substring would be empty, so the root is named outright.
        nodes[slash == 0 ? u"/" : path.substr(0, slash)].children.push_back(path.substr(slash + 1));
    }
    const Node& node(const std::u16string& path) {
        // Looked up before the tree, so a failing path throws its own code whether or not a node
        // exists for it.
        if (const auto f = failing.find(path); f != failing.end()) {
            throw vfs::Exception(f->second, path);
        }
        const auto it = nodes.find(path);
        if (it == nodes.end()) {
            throw vfs::Exception(vfs::kErrorNotFound, path);
        }
        return it->second;
    }
    // Reads the map directly instead of going through node, so a path in `failing` still answers
    // with its kind here.
    provider::ExistenceType exists(const std::u16string& path) override {
        const auto it = nodes.find(path);
        return it == nodes.end() ? provider::missing
                                 : (it->second.folder ? provider::folder : provider::file);
    }
    provider::FileAttributes fileAttributes(const std::u16string& path) override {
        const Node& n = node(path);
        return {boost::posix_time::ptime(boost::gregorian::date(2020, 1, 2)), n.hasSize, n.size};
    }
    provider::FolderAttributes folderAttributes(const std::u16string& path) override {
        // Called only for its exceptions; the time returned is the same for every folder.
        node(path);
        return {boost::posix_time::ptime(boost::gregorian::date(2021, 3, 4)), true};
    }
    std::vector<provider::RawEntry> list(const std::u16string& path) override {
        // The flag is raised but the listing still returns normally, so it is the caller that has
        // to notice the interrupt afterwards.
        if (interruptOnList) {
            utSetInterruptPending(true);
        }
        std::vector<provider::RawEntry> out;
        for (const auto& c : node(path).children) {
            // The root already ends in a slash; joining with another would give "//f", which is
            // not a key of the map.
            const std::u16string full = path == u"/" ? u"/" + c : path + u"/" + c;
            // The kind comes from the map and not from node, so a child whose attributes fail is
            // still listed.
            out.push_back({c, nodes[full].folder});
        }
        return out;
    }
};

class VfsListing : public testing::Test {
  protected:
    TempDir dir;
    std::shared_ptr<MemoryProvider> memory = std::make_shared<MemoryProvider>();
    void SetUp() override {
        Dunmarrow::OrvaneStorageSystem::GetStorageSystemReference().setProvider(u"mem", memory);
        utSetInterruptPending(false);
    }
    void TearDown() override {
        Dunmarrow::OrvaneStorageSystem::GetStorageSystemReference().setProvider(u"mem", nullptr);
        utSetInterruptPending(false);
    }
};

TEST_F(VfsListing, LocalFolderInOneNameOrderWithOneSharedFolderText) {
    makeDir("d/sub");
    writeFile("d/b.q", "12345");
    writeFile("d/A.q");
    std::vector<FileNameWithStatLight> entries;
    ioGetDirListVFS(u(dir.path("d")), u"*", entries);
    // b.q was created before A.q and the folder before both, so the expected order can come
    // neither from creation nor from putting folders first.
    ASSERT_EQ(namesOf(entries), (std::vector<std::u16string>{u"A.q", u"b.q", u"sub"}));
    EXPECT_EQ(*entries[0].folder, u"file://" + u(dir.path("d")));
    // Compares pointers, not texts: records of one listing share a single folder string.
    EXPECT_EQ(entries[0].folder.get(), entries[2].folder.get());
    EXPECT_TRUE(entries[2].isFolder);
    EXPECT_EQ(std::get<0>(entries[2].size), 0u);
    EXPECT_EQ(std::get<0>(entries[1].size), 5u);
    EXPECT_FALSE(entries[1].lastModified.is_not_a_date_time());
    // Relative and empty folder texts are taken against the current folder.
    std::vector<FileNameWithStatLight> relative;
    ioGetDirListVFS(u"d", u"*.q", relative);
    EXPECT_EQ(namesOf(relative), (std::vector<std::u16string>{u"A.q", u"b.q"}));
    // Has to follow the relative listing, since "d" would now be looked up inside d itself.
    std::filesystem::current_path("d");
    std::vector<FileNameWithStatLight> here;
    ioGetDirListVFS(u"", u"s*", here);
    EXPECT_EQ(namesOf(here), std::vector<std::u16string>{u"sub"});
}

TEST_F(VfsListing, RefusedFolderTextsLeaveTheVectorAsItWas) {
    makeDir("d");
    writeFile("d/a");
    auto folder = std::make_shared<const std::u16string>(u"x");
    for (const std::u16string& text : std::vector<std::u16string>{
             u"file:///a/../b", u"file:///./b", u"file:////" + u(dir.path("d"))}) {
        // Deliberately out of order: finding z before a afterwards shows that a refused text
        // neither appends nor sorts.
        std::vector<FileNameWithStatLight> entries{{u"z", folder}, {u"a", folder}};
        ioGetDirListVFS(text, u"*", entries);
        EXPECT_EQ(namesOf(entries), (std::vector<std::u16string>{u"z", u"a"}));
    }
    // A well-formed path to a missing folder takes another route: nothing is appended, yet the
    // records already there get sorted.
    std::vector<FileNameWithStatLight> entries{{u"z", folder}, {u"a", folder}};
    ioGetDirListVFS(u(dir.path("none")), u"*", entries);
    EXPECT_EQ(namesOf(entries), (std::vector<std::u16string>{u"a", u"z"}));  // sorted anyway
}

TEST_F(VfsListing, UnreadableAttributesGiveNoTimeAndSizeZero) {
    memory->add(u"/f", true);
    memory->add(u"/f/x.q", false, 9);
    memory->add(u"/f/sub", true);
    // Set after the tree is built. Listing /f still works and only the attribute calls on its two
    // children throw; both codes lead to the same result.
    memory->failing = {{u"/f/x.q", vfs::kErrorAccess}, {u"/f/sub", vfs::kErrorOther}};
    std::vector<FileNameWithStatLight> entries;
    ioGetDirListVFS(u"mem:///f", u"*", entries);
    ASSERT_EQ(namesOf(entries), (std::vector<std::u16string>{u"sub", u"x.q"}));
    EXPECT_TRUE(entries[0].lastModified.is_not_a_date_time());
    // The file was added with size 9, so zero shows that the failed read supplied nothing.
    EXPECT_EQ(std::get<0>(entries[1].size), 0u);
    EXPECT_TRUE(entries[1].lastModified.is_not_a_date_time());
}

// The tree r/{a.q, x/{b.q, e.txt, y/c.q}, z/d.q}.
class RecursiveGlob : public VfsListing {
  protected:
    void SetUp() override {
        // The override replaces the base version, so it must be called here to register the memory
        // provider and clear the interrupt flag.
        VfsListing::SetUp();
        makeDir("r/x/y");
        makeDir("r/z");
        for (const char* f : {"r/a.q", "r/x/b.q", "r/x/e.txt", "r/x/y/c.q", "r/z/d.q"}) {
            writeFile(f);
        }
        root = std::make_unique<vfs::AbsoluteIRI>(u"file://" + u(dir.path("r")));
    }
    std::unique_ptr<vfs::AbsoluteIRI> root;
    std::vector<FileNameWithStatLight> entries;
    // Appends to `entries` when there is no per-folder function; with one, the records go to that
    // function and `entries` stays empty. The result tells whether the pattern found its target.
    bool glob(const std::u16string& pattern, PerFolderFunction perFolder = nullptr,
              const std::u16string& requested = u"", bool iriStyle = false,
              const std::u16string& cwd = u"") {
        return ioGetDirListRecursive(*root, pattern, entries, requested, iriStyle, perFolder, cwd);
    }
    std::vector<std::u16string> folderTexts() const {
        std::vector<std::u16string> out;
        for (const auto& r : entries) {
            out.push_back(*r.folder);
        }
        return out;
    }
};

TEST_F(RecursiveGlob, DoubleStarWalksDepthFirstInIriOrder) {
    EXPECT_TRUE(glob(u"**/*.q"));
    // Depth first: b.q of x comes before c.q of x/y, and the whole of x is finished before z.
    EXPECT_EQ(namesOf(entries), (std::vector<std::u16string>{u"a.q", u"b.q", u"c.q", u"d.q"}));
    const std::u16string r = u(dir.path("r"));
    EXPECT_EQ(folderTexts(), (std::vector<std::u16string>{r, r + u"/x", r + u"/x/y", r + u"/z"}));
    EXPECT_EQ(entries[0].folder.get() == entries[1].folder.get(), false);
}

// Names whose bytes are not UTF-8 are walked into and found as themselves.
TEST_F(RecursiveGlob, NamesThatAreNotUtf8AreFoundAsThemselves) {
    makeDir("r/d\xFF");
    writeFile("r/d\xFF/f\xFE.q", "q\n");
    EXPECT_TRUE(glob(u"**/f*.q"));
    // A byte that is not valid UTF-8 becomes 0xDC00 plus its value, so 0xFE turns into the lone
    // surrogate U+DCFE. Valid UTF-8 never yields one, so the name can be turned back into the same
    // bytes.
    ASSERT_EQ(namesOf(entries), std::vector<std::u16string>{std::u16string(u"f\xDCFE.q")});
    const std::u16string path = *entries[0].folder + u"/" + entries[0].name;
    EXPECT_EQ(path, u(dir.path("r")) + std::u16string(u"/d\xDCFF/f\xDCFE.q"));
    EXPECT_EQ(fl::i18n::ustring_to_path(path), dir.path("r/d\xFF/f\xFE.q"));
}

// Each folder of the tree is read from the disk once, although the walk
// lists its matching entries and then its subfolders; the records keep the
// sizes and times read on the way.
TEST_F(RecursiveGlob, EachFolderIsReadOnce) {
    // Seven bytes differ from the five that writeFile puts in by default, so the size checked
    // below must be that of this file.
    writeFile("r/x/y/c.q", "1234567");
    // The counter keeps running across tests, so only the difference is meaningful.
    const std::uint64_t before = vfs::localFolderReads();
    EXPECT_TRUE(glob(u"**/*.q"));
    EXPECT_EQ(vfs::localFolderReads() - before, 4u);  // r, r/x, r/x/y, r/z
    ASSERT_EQ(namesOf(entries), (std::vector<std::u16string>{u"a.q", u"b.q", u"c.q", u"d.q"}));
    EXPECT_EQ(std::get<0>(entries[2].size), 7u);
    for (const auto& r : entries) {
        EXPECT_FALSE(r.lastModified.is_not_a_date_time());
    }
}

TEST_F(RecursiveGlob, LiteralComponentsStartTheWalkDeeper) {
    EXPECT_TRUE(glob(u"x/y/*.q"));
    EXPECT_EQ(namesOf(entries), std::vector<std::u16string>{u"c.q"});
    entries.clear();
    EXPECT_TRUE(glob(u"*/*.q"));
    // A single star stands for exactly one level: a.q lies too high and c.q too deep.
    EXPECT_EQ(namesOf(entries), (std::vector<std::u16string>{u"b.q", u"d.q"}));
}

TEST_F(RecursiveGlob, SuccessiveGlobsAreRefused) {
    auto idOf = [&](const std::u16string& pattern) {
        try {
            glob(pattern);
        } catch (const resource_core::BaseMsgID& id) {
            return id.get_error_id();
        }
        return std::string();
    };
    // The first component is literal and names no folder, yet the pattern is refused before that
    // matters.
    EXPECT_EQ(idOf(u"none/**/**/x"), "ORVANE:dir:SuccessiveGlobs");  // at once
    // Here x* matches the folder x, so the walk gets as far as the doubled stars; with q* it never
    // does.
    EXPECT_EQ(idOf(u"x*/**/**"), "ORVANE:dir:SuccessiveGlobs");
    EXPECT_EQ(idOf(u"q*/**/**"), "");  // no folder matches the first component
}

TEST_F(RecursiveGlob, NamedTargetsAndTheInvalidCurrentFolder) {
    EXPECT_TRUE(glob(u"x"));  // a folder named exactly: all of it, with . and ..
    // The folder y is listed but not entered, so c.q is absent.
    EXPECT_EQ(namesOf(entries), (std::vector<std::u16string>{u".", u"..", u"b.q", u"e.txt", u"y"}));
    EXPECT_TRUE(entries[0].isFolder);
    EXPECT_FALSE(entries[0].lastModified.is_not_a_date_time());
    entries.clear();
    EXPECT_TRUE(glob(u"x/b.q"));
    ASSERT_EQ(namesOf(entries), std::vector<std::u16string>{u"b.q"});
    EXPECT_EQ(*entries[0].folder, u(dir.path("r/x")));
    EXPECT_EQ(std::get<0>(entries[0].size), 5u);
    entries.clear();
    EXPECT_FALSE(glob(u"none"));
    EXPECT_TRUE(entries.empty());
    auto idOf = [&](const std::u16string& pattern, const std::string& cwd) {
        try {
            glob(pattern, nullptr, u"", false, u(cwd));
        } catch (const resource_core::BaseMsgID& id) {
            return id.get_error_id();
        }
        return std::string();
    };
    // The target is the current folder itself, which does not exist, so the error replaces the
    // plain false that "none" gave.
    EXPECT_EQ(idOf(u"gone", dir.path("r/gone")), "ORVANE:services:cwdIsInvalid");
    EXPECT_EQ(idOf(u"gone/*.q", dir.path("r/gone")), "ORVANE:services:cwdIsInvalid");
    EXPECT_EQ(idOf(u"gone/*.q", dir.path("r")), "");
}

// Global because the per-folder callback is passed as a plain function and cannot carry state.
// Each item holds the names, then the text and the flag; tests clear it before every glob.
std::vector<std::pair<std::vector<std::u16string>, std::pair<std::u16string, bool>>> gDelivered;
void deliver(std::vector<FileNameWithStatLight>& records, const std::u16string& text, bool flag) {
    std::vector<std::u16string> names;
    for (const auto& r : records) {
        names.push_back(r.name);
    }
    gDelivered.push_back({names, {text, flag}});
}

TEST_F(RecursiveGlob, PerFolderDeliveryWithAnEmptyFolder) {
    makeDir("r/empty");
    gDelivered.clear();
    EXPECT_TRUE(glob(u"empty/*", &deliver, u"req"));
    ASSERT_EQ(gDelivered.size(), 1u);
    // The dot entries count as matches of the star, which is why an empty folder still gives true.
    EXPECT_EQ(gDelivered[0].first, (std::vector<std::u16string>{u".", u".."}));
    EXPECT_EQ(gDelivered[0].second, std::make_pair(std::u16string(u"req"), false));
    EXPECT_TRUE(entries.empty());
    gDelivered.clear();
    EXPECT_TRUE(glob(u"empty/*", &deliver, u"req", true));  // IRI style: no dots
    ASSERT_EQ(gDelivered.size(), 1u);
    EXPECT_TRUE(gDelivered[0].first.empty());
    // In IRI style the callback gets the folder's own path in place of the requested text, and the
    // flag is true.
    EXPECT_EQ(gDelivered[0].second, std::make_pair(u(dir.path("r/empty")), true));
    gDelivered.clear();
    EXPECT_FALSE(glob(u"empty/*.none", &deliver, u"req"));
    // A folder without matches is still delivered once, although the glob returns false.
    ASSERT_EQ(gDelivered.size(), 1u);
    EXPECT_EQ(gDelivered[0].second, std::make_pair(std::u16string(u"req"), false));
    gDelivered.clear();
    EXPECT_TRUE(glob(u"**/*.q", &deliver));
    // Folders without matches are delivered too, so index 1 is the empty folder and index 3 is
    // x/y.
    ASSERT_EQ(gDelivered.size(), 5u);  // r, empty, x, y, z
    EXPECT_TRUE(gDelivered[1].first.empty());
    EXPECT_EQ(gDelivered[3].first, std::vector<std::u16string>{u"c.q"});
}

TEST_F(RecursiveGlob, FolderLinkLoopIsNotEnteredAgain) {
    // The link leads from inside x back to r; following it would find a.q again as r/x/loop/a.q,
    // and so on without end.
    std::filesystem::create_directory_symlink(dir.path("r"), dir.path("r/x/loop"));
    EXPECT_TRUE(glob(u"**/*.q"));
    EXPECT_EQ(namesOf(entries), (std::vector<std::u16string>{u"a.q", u"b.q", u"c.q", u"d.q"}));
}

TEST_F(RecursiveGlob, LongPathRequestPrefixesListedFolderTexts) {
    EXPECT_TRUE(glob(u"x/*.q", nullptr, u"\\\\?\\C:\\r"));
    ASSERT_EQ(entries.size(), 1u);
    // Only the long-path prefix is taken from the requested text; the rest of the folder text is
    // the real path.
    EXPECT_EQ(*entries[0].folder, u"\\\\?\\" + u(dir.path("r/x")));
    entries.clear();
    EXPECT_TRUE(glob(u"x/b.q", nullptr, u"\\\\?\\C:\\r"));
    EXPECT_EQ(*entries[0].folder, u(dir.path("r/x")));  // the single file's is not
}

TEST_F(RecursiveGlob, InterruptEndsTheWalkAndKeepsWhatWasAppended) {
    memory->add(u"/t", true);
    memory->add(u"/t/a.q", false);
    memory->add(u"/t/b.q", false);
    memory->interruptOnList = true;
    const vfs::AbsoluteIRI t(u"mem:///t");
    EXPECT_THROW(ioGetDirListRecursive(t, u"*", entries, u"", false, nullptr, u""),
                 Dunmarrow::System::InterruptException);
    // The dot entries were appended before the interrupt was noticed, a.q and b.q were not, and
    // the exception leaves the vector as it stood.
    EXPECT_EQ(namesOf(entries), (std::vector<std::u16string>{u".", u".."}));
}

TEST_F(RecursiveGlob, WebTargetAndNonLocalSizes) {
    auto web = std::make_shared<MemoryProvider>();
    web->add(u"/page.q", false, 3, false);
    Dunmarrow::OrvaneStorageSystem::GetStorageSystemReference().setProvider(u"http", web);
    const vfs::AbsoluteIRI site(u"http://host/");
    EXPECT_TRUE(ioGetDirListRecursive(site, u"page.q", entries, u"", false, nullptr, u""));
    ASSERT_EQ(entries.size(), 1u);
    // For a web target the name holds the whole address and the folder text is empty.
    EXPECT_EQ(entries[0].name, u"http://host/page.q");
    EXPECT_EQ(*entries[0].folder, u"");
    EXPECT_EQ(entries[0].size.index(), 1u);  // NaN: no size attribute
    // TearDown resets only the "mem" scheme, so this one is reset here.
    Dunmarrow::OrvaneStorageSystem::GetStorageSystemReference().setProvider(u"http", nullptr);
}

}  // namespace
