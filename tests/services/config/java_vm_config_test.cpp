// The Java virtual-machine configuration slot.

#include <gtest/gtest.h>

#include <atomic>
#include <stdexcept>
#include <thread>
#include <vector>

#include <boost/make_shared.hpp>

#include <services/config/JavaVMConfig.hpp>

#include "services/config/java_vm_config_support.hpp"

using java_test::Config;
using services::config::deleteJVMConfig;
using services::config::getJVMConfig;
using services::config::JavaVMConfig;
using services::config::setJVMConfig;

TEST(JavaVMConfigSlot, SetOnceGetDeleteAndSetAgain) {
    // The slot outlives a single call and is shared, so the test needs a start where nothing has
    // filled it.
    EXPECT_EQ(getJVMConfig(), nullptr);
    auto first = boost::make_shared<Config>(1);
    setJVMConfig(first);
    EXPECT_EQ(getJVMConfig(), first);
    try {
        // Caught by hand rather than with EXPECT_THROW, so that the message can be compared as
        // well.
        setJVMConfig(boost::make_shared<Config>(2));
        FAIL() << "second set accepted";
    } catch (const std::logic_error& e) {
        EXPECT_STREQ(e.what(), "setJVMConfig invoked after the JavaVMConfig was already assigned");
    }
    // The refused set must leave the first configuration in place.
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
    // Null here looks the same as an unfilled slot; only the next set, which throws, shows that
    // the slot counts as assigned.
    EXPECT_EQ(getJVMConfig(), nullptr);
    EXPECT_THROW(setJVMConfig(boost::make_shared<Config>()), std::logic_error);
    // Deleting ends the assigned state even though the stored pointer was null.
    deleteJVMConfig();
    EXPECT_NO_THROW(setJVMConfig(boost::make_shared<Config>()));
}
