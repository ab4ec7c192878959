// The block buffer of standard output: what is written reaches the target
// as UTF-8, whole and in order, at a flush or when a block is full, and a
// target that refuses text makes the flush fail.

#include "host/BlockBuffer.hpp"

#include <sstream>
#include <string>
#include <vector>

#include <boost/make_shared.hpp>
#include <gtest/gtest.h>

#include <fl/i18n/convert.hpp>
#include <foundation/core/io/uostream.hpp>

namespace {

// Records what it is given, taking at most `room` bytes in all.
class Target : public std::stringbuf {
  public:
    std::size_t room = std::string::npos;
    int syncs = 0;
    int writes = 0;

  protected:
    std::streamsize xsputn(const char* s, std::streamsize n) override {
        ++writes;
        const std::size_t had = str().size();
        const std::size_t take =
            room - had < static_cast<std::size_t>(n) ? room - had : static_cast<std::size_t>(n);
        return std::stringbuf::xsputn(s, static_cast<std::streamsize>(take));
    }
    int sync() override {
        ++syncs;
        return 0;
    }
};

// Text of n units that tells its places apart, some outside ASCII, a pair
// among them.
std::u16string text(std::size_t n, std::size_t from) {
    std::u16string t;
    for (std::size_t i = 0; i < n; ++i) {
        const std::size_t k = from + i;
        t += k % 97 == 0 ? u'\u20AC' : k % 89 == 0 ? u'\xD83D' : k % 89 == 1 ? u'\xDE00'
                                                                 : static_cast<char16_t>(u'a' + k % 26);
    }
    return t;
}

// Each write is a length; 0 stands for one character put alone.
TEST(HostBlockBuffer, EveryWritePatternArrivesWholeAndInOrder) {
    const std::vector<std::vector<std::size_t>> patterns = {
        {1},           {8191, 1, 1}, {8192},    {8193},          {5000, 5000, 5000},
        {0, 0, 8190, 0, 0, 0}, {20000, 3}, {3, 20000}, {8192, 8192, 1}, {},
    };
    for (const auto& pattern : patterns) {
        SCOPED_TRACE(testing::PrintToString(pattern));
        auto target = boost::make_shared<Target>();
        host::BlockBuffer blocks(target);
        std::u16string all;
        for (const std::size_t n : pattern) {
            const std::u16string piece = text(n == 0 ? 1 : n, all.size());
            if (n == 0) {
                EXPECT_EQ(blocks.sputc(piece[0]), piece[0]);
            } else {
                EXPECT_EQ(blocks.sputn(piece.data(), static_cast<std::streamsize>(n)),
                          static_cast<std::streamsize>(n));
            }
            all += piece;
            // What has arrived is always the start of what was written.
            const std::string bytes = fl::i18n::utf16_to_utf8(all);
            EXPECT_EQ(target->str(), bytes.substr(0, target->str().size()));
        }
        EXPECT_EQ(blocks.pubsync(), 0);
        EXPECT_EQ(target->str(), fl::i18n::utf16_to_utf8(all));
        EXPECT_EQ(target->syncs, 1);
    }
}

// Writes of plain ASCII, which are narrowed in one step while they fit the
// block: at every fill of the block up to its end and just past it, and
// after a first half of a pair that never gets its second.
TEST(HostBlockBuffer, AsciiWritesArriveWholeAndInOrder) {
    struct Case {
        std::u16string before;  // written first, as it is
        std::vector<std::size_t> lengths;
    };
    const std::vector<Case> cases = {
        {u"", {8192}},           {u"", {8191, 1}},         {u"", {8191, 2}},
        {u"", {1, 8191, 1}},     {u"", {8193}},            {u"", {81, 81, 81}},
        {u"", {15, 16, 17, 31}}, {u"\xD83D", {81}},        {u"\xD83D", {8191, 1}},
        {u"\u00E9", {8190, 1}},  {u"\U0001F600", {8188, 5}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.lengths));
        auto target = boost::make_shared<Target>();
        host::BlockBuffer blocks(target);
        std::u16string all = c.before;
        blocks.sputn(c.before.data(), static_cast<std::streamsize>(c.before.size()));
        for (std::size_t times = 0; times < 101; ++times) {
            for (const std::size_t n : c.lengths) {
                std::u16string piece;
                for (std::size_t i = 0; i < n; ++i) {
                    piece += static_cast<char16_t>(u' ' + (all.size() + i) % 95);
                }
                EXPECT_EQ(blocks.sputn(piece.data(), static_cast<std::streamsize>(n)),
                          static_cast<std::streamsize>(n));
                all += piece;
            }
        }
        EXPECT_EQ(blocks.pubsync(), 0);
        EXPECT_EQ(target->str(), fl::i18n::utf16_to_utf8(all));
    }
}

TEST(HostBlockBuffer, ShortWritesWaitForTheFlushAsOneBlock) {
    auto target = boost::make_shared<Target>();
    host::BlockBuffer blocks(target);
    for (int i = 0; i < 100; ++i) {
        blocks.sputn(u"row\n", 4);
    }
    EXPECT_EQ(target->writes, 0);
    blocks.pubsync();
    EXPECT_EQ(target->writes, 1);
    EXPECT_EQ(target->str().size(), 400u);
}

TEST(HostBlockBuffer, TheDestructorPassesOnWhatIsLeft) {
    auto target = boost::make_shared<Target>();
    {
        host::BlockBuffer blocks(target);
        blocks.sputn(u"last words", 10);
    }
    EXPECT_EQ(target->str(), "last words");
}

// The replacement for a first half of a pair that never got its second
// goes on last, also when the block is full up to its last bytes.
TEST(HostBlockBuffer, TheDestructorEndsAPendingHalfOfAPair) {
    for (const std::size_t before : {std::size_t{0}, std::size_t{8181}, std::size_t{8190}}) {
        SCOPED_TRACE(before);
        auto target = boost::make_shared<Target>();
        const std::u16string filler(before, u'f');
        {
            host::BlockBuffer blocks(target);
            blocks.sputn(filler.data(), static_cast<std::streamsize>(before));
            blocks.sputn(u"last words\xD83D", 11);
        }
        EXPECT_EQ(target->str(), std::string(before, 'f') + "last words\xEF\xBF\xBD");
    }
}

// The first half of a pair waits over a flush for its second, and the two
// arrive as one character.
TEST(HostBlockBuffer, APairSplitByAFlushArrivesWhole) {
    auto target = boost::make_shared<Target>();
    host::BlockBuffer blocks(target);
    blocks.sputn(u"a\xD83D", 2);
    EXPECT_EQ(blocks.pubsync(), 0);
    EXPECT_EQ(target->str(), "a");
    EXPECT_EQ(blocks.sputc(u'\xDE00'), u'\xDE00');
    EXPECT_EQ(blocks.pubsync(), 0);
    EXPECT_EQ(target->str(), "a\xF0\x9F\x98\x80");
}

// A target that stops taking text: the flush of the stream fails, and so
// does every later write that reaches the target.
TEST(HostBlockBuffer, ARefusedBlockFailsTheFlush) {
    auto target = boost::make_shared<Target>();
    target->room = 5;
    host::BlockBuffer blocks(target);
    foundation::core::io::uostream out(&blocks);
    out.write(u"0123456789", 10);
    EXPECT_TRUE(out.good());
    out.flush();
    EXPECT_TRUE(out.bad());
    EXPECT_EQ(target->str(), "01234");
    EXPECT_EQ(blocks.pubsync(), 0);  // nothing left to pass on
    const std::u16string big(9000, u'x');
    EXPECT_EQ(blocks.sputn(big.data(), 9000), 0);
    EXPECT_EQ(blocks.sputc(u'y'), u'y');
    EXPECT_EQ(blocks.pubsync(), -1);
}

}  // namespace
