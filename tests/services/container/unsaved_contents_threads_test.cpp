// The unsaved-contents table used by readers and writers on several threads.

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include <services/container/unsaved_contents.hpp>

namespace {

using foundation::storage::vfs::toCanonicalAbsoluteIRI;

// Runs two writers (t = 0 and 2) and two readers (t = 1 and 3) on the one shared table. Writers
// flip a shared entry between two texts and add and erase an entry of their own, while readers
// check that they see one of the two texts whole. The shared entry goes in before the threads
// start and is erased after they are joined, so readers must never find the table empty.
TEST(UnsavedFileContentsMapThreads, ReadersAndWritersAtOnce) {
    UnsavedFileContentsMap& map = UnsavedFileContentsMap::GetInstance();
    const auto shared = toCanonicalAbsoluteIRI(u"file", u"/w/shared.q");
    map.insert(shared, u"v0");
    std::atomic<bool> bad{false};
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&, t] {
            // The key differs by thread, as with "/w/own2.q" for t = 2, so no other thread can
            // erase it and try_erase must succeed.
            const auto own =
                toCanonicalAbsoluteIRI(u"file", u"/w/own" + std::u16string(1, u'0' + t) + u".q");
            for (int i = 0; i < 2000; ++i) {
                if (t % 2 == 0) {
                    map.insert(shared, i % 2 ? u"v1" : u"v0");
                    map.insert(own, u"mine");
                    if (!map.try_erase(own)) {
                        bad = true;
                    }
                } else {
                    const auto text = map.lookup(shared);
                    if (!text || (*text != u"v0" && *text != u"v1") || map.empty()) {
                        bad = true;
                    }
                }
            }
        });
    }
    for (auto& th : threads) {
        th.join();
    }
    EXPECT_FALSE(bad);
    EXPECT_TRUE(map.try_erase(shared));
    EXPECT_TRUE(map.empty());
}

}  // namespace
