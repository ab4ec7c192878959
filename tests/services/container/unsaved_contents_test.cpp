// Unsaved editor contents.

#include <gtest/gtest.h>

#include <services/container/unsaved_contents.hpp>

namespace {

using foundation::storage::vfs::toCanonicalAbsoluteIRI;

// Takes one key of the unsaved-text table through insert, overwrite, lookup and erase, then checks
// that an empty text still counts as an entry. Both tests work on the single object that
// GetInstance returns, so each erases what it inserted, and the first needs the table to be empty
// when it starts.
TEST(UnsavedFileContentsMap, InsertLookupEraseEmpty) {
    UnsavedFileContentsMap& map = UnsavedFileContentsMap::GetInstance();
    EXPECT_EQ(&map, &UnsavedFileContentsMap::GetInstance());
    EXPECT_TRUE(map.empty());
    const auto key = toCanonicalAbsoluteIRI(u"file", u"/w/a.q");
    EXPECT_FALSE(map.lookup(key));
    EXPECT_FALSE(map.try_erase(key));

    map.insert(key, u"first");
    // A second insert under the same key replaces the text; one erase below then empties the
    // table.
    map.insert(key, u"second");
    EXPECT_FALSE(map.empty());
    EXPECT_EQ(map.lookup(key), std::optional<std::u16string>(u"second"));
    // Another spelling of the same file is the same key.
    EXPECT_EQ(map.lookup(toCanonicalAbsoluteIRI(u"FILE", u"/w/./x/../a.q")),
              std::optional<std::u16string>(u"second"));
    // Case is ignored in the scheme ("FILE" above) but not in the path.
    EXPECT_FALSE(map.lookup(toCanonicalAbsoluteIRI(u"file", u"/w/A.q")));

    EXPECT_TRUE(map.try_erase(key));
    EXPECT_FALSE(map.lookup(key));
    EXPECT_FALSE(map.try_erase(key));
    EXPECT_TRUE(map.empty());
}

TEST(UnsavedFileContentsMap, EmptyTextIsAnEntry) {
    UnsavedFileContentsMap& map = UnsavedFileContentsMap::GetInstance();
    const auto key = toCanonicalAbsoluteIRI(u"file", u"/w/empty.q");
    map.insert(key, u"");
    const auto text = map.lookup(key);
    // Stops the test here if there is no entry, since the next line dereferences the optional.
    ASSERT_TRUE(text);
    EXPECT_EQ(*text, u"");
    EXPECT_TRUE(map.try_erase(key));
}

}  // namespace
