// The Java virtual-machine configuration slot read on several threads while
// another sets and deletes it.

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include <boost/make_shared.hpp>

#include <services/config/JavaVMConfig.hpp>

#include "services/config/java_vm_config_support.hpp"

using java_test::Config;
using services::config::deleteJVMConfig;
using services::config::getJVMConfig;
using services::config::setJVMConfig;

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
