// The catalog read on several threads while resources are registered.

#include <fl/i18n/MessageCatalog.hpp>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

namespace {

using fl::i18n::MessageCatalog;
using resource_core::BaseMsgID;
using resource_core::MsgArg;

// Three readers format one existing message over and over while this thread registers 200
// resources. No read may give a wrong text meanwhile, and the added messages must be usable
// afterwards.
TEST(MessageCatalogThreads, FormattingWhileResourcesAreAdded) {
    constexpr int kResources = 200;
    std::vector<std::string> files;
    for (int i = 0; i < kResources; ++i) {
        files.push_back("test:threads:added" + std::to_string(i) + " = Added {0}.\n");
    }
    std::atomic<bool> done{false};
    // Readers only count mismatches; the check itself is made on the main thread after the joins.
    std::atomic<int> wrong{0};
    std::vector<std::thread> readers;
    for (int t = 0; t < 3; ++t) {
        readers.emplace_back([&] {
            int round = 0;
            // Readers run until registration is over and for at least 2000 rounds, so they do real
            // work even if the writer finishes first.
            while (!done.load(std::memory_order_acquire) || round < 2000) {
                const std::u16string text = MessageCatalog::get_message(BaseMsgID(
                    "ORVANE:Multicore", "IllegalNumComputationalThreads", {MsgArg(-3.0)}));
                if (text !=
                    u"The number of computational threads must be a nonnegative "
                    u"integer, not -3.") {
                    ++wrong;
                }
                ++round;
            }
        });
    }
    // The strings in files outlive every read below, so the registered bytes stay valid
    // throughout.
    for (int i = 0; i < kResources; ++i) {
        const std::string name = "test/threads/" + std::to_string(i);
        EXPECT_TRUE(MessageCatalog::add_resource(
            name, reinterpret_cast<const unsigned char*>(files[i].data()), files[i].size()));
    }
    done.store(true, std::memory_order_release);
    for (std::thread& t : readers) {
        t.join();
    }
    EXPECT_EQ(wrong.load(), 0);
    // A sample of six: 0, 37, 74, 111, 148 and 185.
    for (int i = 0; i < kResources; i += 37) {
        EXPECT_EQ(MessageCatalog::get_message(BaseMsgID("test:threads", "added" + std::to_string(i),
                                                        {MsgArg(std::string("x"))})),
                  u"Added x.");
    }
}

}  // namespace
