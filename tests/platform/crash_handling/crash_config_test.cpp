// Crash annotations and the handler flag.

#include <gtest/gtest.h>

#include <foundation/crash_handling/CrashHandlingConfig.hpp>

using foundation::crash_handling::CrashHandlingConfig;

TEST(CrashHandlingConfigTest, AnnotationsAreAddedAndReplaced) {
    CrashHandlingConfig& config = CrashHandlingConfig::getCanonicalInstance();
    EXPECT_EQ(&config, &CrashHandlingConfig::getCanonicalInstance());
    // The instance lives as long as the process, so this holds only while nothing has set the key
    // before.
    EXPECT_FALSE(config.getAnnotationValueForKey("java_version").has_value());
    config.updateAnnotations({{"java_version", "1"}, {"other", "x"}});
    // An update merges key by key: "java_version" changes to 2, while "other", which is not
    // mentioned, keeps its value.
    config.updateAnnotations({{"java_version", "2"}});
    EXPECT_EQ(config.getAnnotationValueForKey("java_version"), "2");
    EXPECT_EQ(config.getAnnotations(),
              (std::map<std::string, std::string>{{"java_version", "2"}, {"other", "x"}}));
}

TEST(CrashHandlingConfigTest, HandlerFlagStartsClear) {
    CrashHandlingConfig& config = CrashHandlingConfig::getCanonicalInstance();
    EXPECT_FALSE(config.isHandlerRegistered());
    config.setHandlerRegistered(true);
    EXPECT_TRUE(config.isHandlerRegistered());
    // The flag outlives the test in the shared instance, so it is put back to clear.
    config.setHandlerRegistered(false);
    EXPECT_FALSE(config.isHandlerRegistered());
}
