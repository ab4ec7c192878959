// The Java virtual-machine configuration slot.

#include <gtest/gtest.h>

#include <atomic>
#include <stdexcept>
#include <thread>
#include <vector>

#include <boost/make_shared.hpp>

#include <services/config/JavaVMConfig.hpp>

using services::config::deleteJVMConfig;
using services::config::getJVMConfig;
using services::config::JavaVMConfig;
using services::config::setJVMConfig;

namespace {

struct Config : JavaVMConfig {
    explicit Config(int n = 0) : n(n) {}
    ~Config() override { alive = 0; }
    void operation1() override {}
    void operation2() override {}
    void operation3() override {}
    void operation4() override {}
    int n;
    volatile int alive = 1;
};

}  // namespace

TEST(JavaVMConfigSlot, SetOnceGetDeleteAndSetAgain) {
    EXPECT_EQ(getJVMConfig(), nullptr);
    auto first = boost::make_shared<Config>(1);
    setJVMConfig(first);
    EXPECT_EQ(getJVMConfig(), first);
    try {
        setJVMConfig(boost::make_shared<Config>(2));
        FAIL() << "second set accepted";
    } catch (const std::logic_error& e) {
        EXPECT_STREQ(e.what(), "setJVMConfig invoked after the JavaVMConfig was already assigned");
    }
    EXPECT_EQ(getJVMConfig(), first);
    deleteJVMConfig();
    EXPECT_EQ(getJVMConfig(), nullptr);
    deleteJVMConfig();  // nothing to delete
    auto second = boost::make_shared<Config>(3);
    setJVMConfig(second);
    EXPECT_EQ(getJVMConfig(), second);
}

TEST(JavaVMConfigSlot, AnEmptyPointerAlsoFillsTheSlot) {
    setJVMConfig(boost::shared_ptr<JavaVMConfig>());
    EXPECT_EQ(getJVMConfig(), nullptr);
    EXPECT_THROW(setJVMConfig(boost::make_shared<Config>()), std::logic_error);
    deleteJVMConfig();
    EXPECT_NO_THROW(setJVMConfig(boost::make_shared<Config>()));
}

TEST(JavaVMConfigSlot, ReadersRaceDeletionSafely) {
    std::atomic<bool> stop{false};
    std::atomic<int> dead{0};
    std::vector<std::thread> readers;
    for (int i = 0; i < 4; ++i) {
        readers.emplace_back([&] {
            while (!stop.load()) {
                if (auto config = getJVMConfig()) {
                    // What a reader holds stays alive while it holds it.
                    if (static_cast<Config&>(*config).alive != 1) {
                        ++dead;
                    }
                }
            }
        });
    }
    for (int i = 0; i < 3000; ++i) {
        setJVMConfig(boost::make_shared<Config>(i));
        deleteJVMConfig();
    }
    stop = true;
    for (auto& t : readers) {
        t.join();
    }
    EXPECT_EQ(dead.load(), 0);
}
