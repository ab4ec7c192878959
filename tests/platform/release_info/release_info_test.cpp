// The build's release facts and the fact source tests use.

#include <gtest/gtest.h>

#include <regex>
#include <stdexcept>
#include <string>

#include <foundation/release_info/ReleaseInfo.hpp>

namespace {

using foundation::release_info::ReleaseInfo;

TEST(ReleaseInfo, BuiltInFactsAreThoseOfThisBuild) {
    const ReleaseInfo info;
    // regex_match has to cover the whole string, so 1.2.3 passes while 1.2 or 1.2.3b would fail.
    EXPECT_TRUE(std::regex_match(info.getORVANEVersion(), std::regex(R"(\d+\.\d+\.\d+)")))
        << info.getORVANEVersion();
    EXPECT_FALSE(info.getReleaseFamily().empty());
    // The date has the form the release texts convert.
    EXPECT_TRUE(std::regex_match(info.getReleaseDate(),
                                 std::regex(R"((Jan|Feb|Mar|Apr|May|Jun|Jul|Aug|Sep|Oct|Nov|Dec) )"
                                            R"([1-9]\d? \d{4})")))
        << info.getReleaseDate();
    EXPECT_EQ(info.getReleaseStatus(), ReleaseInfo::Status::Development);

    // With no fact source set, a default-constructed object must report the built-in facts field
    // by field.
    const ReleaseInfo::Facts built = ReleaseInfo::builtIn();
    EXPECT_EQ(info.getORVANEVersion(), built.version);
    EXPECT_EQ(info.getReleaseFamily(), built.family);
    EXPECT_EQ(info.getReleaseDescription(), built.description);
    EXPECT_EQ(info.getReleaseDate(), built.date);
    EXPECT_EQ(info.getUpdateLevel(), built.updateLevel);
}

TEST(ReleaseInfo, FactSourceReplacesTheFactsUntilReset) {
    ReleaseInfo::Facts facts;
    facts.version = "9.8.7";
    facts.family = "F";
    facts.description = "D";
    facts.date = "Sep 30 2025";
    facts.updateLevel = 4;
    // A status given as a bare number must come through unchanged, so the getter may not map it.
    facts.status = static_cast<ReleaseInfo::Status>(3);
    // The source is state shared by the process, and the lambda holds its own copy of the facts.
    // It is asked when a ReleaseInfo is constructed.
    foundation::release_info::testing::setFactsSource([facts] { return facts; });
    {
        const ReleaseInfo info;
        EXPECT_EQ(info.getORVANEVersion(), "9.8.7");
        EXPECT_EQ(info.getReleaseFamily(), "F");
        EXPECT_EQ(info.getReleaseDescription(), "D");
        EXPECT_EQ(info.getReleaseDate(), "Sep 30 2025");
        EXPECT_EQ(info.getUpdateLevel(), 4u);
        EXPECT_EQ(static_cast<int>(info.getReleaseStatus()), 3);
    }
    foundation::release_info::testing::setFactsSource(
        []() -> ReleaseInfo::Facts { throw std::runtime_error("no facts"); });
    // An exception from the source leaves the constructor; there is no fallback to the built-in
    // facts.
    EXPECT_THROW(ReleaseInfo(), std::runtime_error);

    // An empty function removes the source. Without this, later tests in the same process would
    // get the throwing one.
    foundation::release_info::testing::setFactsSource({});
    EXPECT_EQ(ReleaseInfo().getORVANEVersion(), ReleaseInfo::builtIn().version);
}

}  // namespace
