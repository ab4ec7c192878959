// Release and version texts. The facts are read once per process, so every
// case (each parameter too) runs in a process of its own and sets its facts
// before the first getter.

#include <gtest/gtest.h>

#include <ostream>
#include <stdexcept>
#include <string>

#include <foundation/release_info/ReleaseInfo.hpp>
#include <services/state/release.hpp>

namespace {

using foundation::release_info::ReleaseInfo;

// Checks the version, date and stage texts that the release getters build from a set of facts. A
// case makes its facts with this helper, installs them as the source through useFacts, and then
// calls getters. The first successful read fixes the facts for the rest of the process, so the
// source has to be installed before it, and a later source changes none of the texts. The test
// hook is the exception, as it prints what the source gives at the time of the call.
ReleaseInfo::Facts facts(std::string version, std::string family, std::string description,
                         std::string date, int status = 0, std::uint32_t update = 0) {
    ReleaseInfo::Facts f;
    f.version = std::move(version);
    f.family = std::move(family);
    f.description = std::move(description);
    f.date = std::move(date);
    // The cast lets a case pass numbers outside the statuses that have a stage name, such as 3 and
    // -1.
    f.status = static_cast<ReleaseInfo::Status>(status);
    f.updateLevel = update;
    return f;
}

// The lambda holds its own copy of the facts, because the source is called later, when the
// temporary passed in by the test is gone.
void useFacts(const ReleaseInfo::Facts& f) {
    foundation::release_info::testing::setFactsSource([f] { return f; });
}

TEST(ReleaseTexts, BuiltInFacts) {
    const ReleaseInfo::Facts built = ReleaseInfo::builtIn();
    // The space belongs to the description, so an empty description leaves no stray space in
    // either text.
    const std::string described = built.description.empty() ? "" : " " + built.description;
    EXPECT_EQ(std::string(svOrvaneVersion()),
              built.version + " (" + built.family + ")" + described);
    EXPECT_EQ(std::string(svOrvaneSplashVersion()),
              built.family + described + " (" + built.version + ")");
    EXPECT_EQ(std::string(svOrvaneFullReleaseName()), built.family);
    EXPECT_STREQ(svOrvaneReleaseStage(), "development");
    EXPECT_EQ(svOrvaneReleaseUpdateLevel(), built.updateLevel);
    EXPECT_STREQ(svOrvaneSplashArch(), "64-bit (glnxa64)");
}

TEST(ReleaseTexts, WithADescription) {
    // The same three facts are put in two orders: the version text leads with the number and puts
    // the family in brackets, while the splash text leads with the family and ends with the number
    // in brackets.
    useFacts(facts("2.4.1", "Larch", "Update 3", "Mar 9 2025", 2, 3));
    EXPECT_STREQ(svOrvaneVersion(), "2.4.1 (Larch) Update 3");
    EXPECT_STREQ(svOrvaneSplashVersion(), "Larch Update 3 (2.4.1)");
    EXPECT_STREQ(svOrvaneSplashArch(), "64-bit (glnxa64)");
    EXPECT_STREQ(svOrvaneFullReleaseName(), "Larch");
    EXPECT_STREQ(svOrvaneDescription(), "Update 3");
    EXPECT_STREQ(svOrvaneReleaseDate(), "2025-03-09");
    EXPECT_STREQ(svOrvaneImageDate(), "March 9, 2025");
    EXPECT_EQ(svOrvaneReleaseUpdateLevel(), 3u);
    EXPECT_STREQ(svOrvaneReleaseStage(), "release");
}

TEST(ReleaseTexts, WithoutADescription) {
    useFacts(facts("2.4.1", "Larch", "", "Mar 9 2025"));
    EXPECT_STREQ(svOrvaneVersion(), "2.4.1 (Larch)");
    EXPECT_STREQ(svOrvaneSplashVersion(), "Larch (2.4.1)");
    EXPECT_STREQ(svOrvaneDescription(), "");
}

// Each fact is cut on its own before the texts are joined, so the joined version text can be far
// longer than 63 characters: here 63 + 2 + 63 + 2 + 63 = 193. The 64-character description is the
// nearest case over the limit and loses one character. The cut date is not a readable date, so
// both date getters return it as it stands.
TEST(ReleaseTexts, FactsLongerThan63CharactersAreCut) {
    const std::string v(100, 'v'), f(70, 'f'), d(64, 'd');
    useFacts(facts(v, f, d, std::string(80, 'D')));
    const std::string v63(63, 'v'), f63(63, 'f'), d63(63, 'd');
    EXPECT_EQ(std::string(svOrvaneVersion()), v63 + " (" + f63 + ") " + d63);
    EXPECT_EQ(std::string(svOrvaneSplashVersion()), f63 + " " + d63 + " (" + v63 + ")");
    EXPECT_EQ(std::string(svOrvaneFullReleaseName()), f63);
    EXPECT_EQ(std::string(svOrvaneReleaseDate()), std::string(63, 'D'));
    EXPECT_EQ(std::string(svOrvaneImageDate()), std::string(63, 'D'));
}

// The source throws when read, so a getter that needed the facts would fail here.
TEST(ReleaseTexts, FixedTextsReadNoFacts) {
    foundation::release_info::testing::setFactsSource(
        []() -> ReleaseInfo::Facts { throw std::runtime_error("unreadable"); });
    EXPECT_STREQ(svOrvaneRelease(), "3107k");
    EXPECT_NE(std::string(svOrvaneLegalText()), "");
    EXPECT_EQ(std::string(svOrvaneLegalText()).find('\n'), std::string::npos);
}

// A failed read is not remembered. Two different getters each try the source and pass its
// exception on, and the third call succeeds because the source has been replaced by then.
TEST(ReleaseTexts, FailedReadIsTriedAgainByTheNextGetter) {
    foundation::release_info::testing::setFactsSource(
        []() -> ReleaseInfo::Facts { throw std::runtime_error("unreadable"); });
    EXPECT_THROW(svOrvaneVersion(), std::runtime_error);
    EXPECT_THROW(svOrvaneReleaseStage(), std::runtime_error);
    useFacts(facts("1.0.0", "Fir", "", "Jan 1 2025"));
    EXPECT_STREQ(svOrvaneVersion(), "1.0.0 (Fir)");
}

TEST(ReleaseTexts, FactsAreReadOnce) {
    useFacts(facts("1.0.0", "Fir", "", "Jan 1 2025"));
    EXPECT_STREQ(svOrvaneVersion(), "1.0.0 (Fir)");
    useFacts(facts("2.0.0", "Yew", "", "Feb 2 2026"));
    EXPECT_STREQ(svOrvaneVersion(), "1.0.0 (Fir)");
    // The date is asked for here for the first time, after the source was replaced, and still
    // comes from the old facts: one read fixes all of them together, not each text by itself.
    EXPECT_STREQ(svOrvaneReleaseDate(), "2025-01-01");
}

TEST(ReleaseTexts, TestHookPrintsTheCurrentFactsAndLeavesTheTexts) {
    useFacts(facts("1.0.0", "Fir", "", "Jan 1 2025"));
    const char* version = svOrvaneVersion();
    // After this the source and the fixed facts differ, which lets the case tell which of them the
    // hook prints. The hook shows the date as the source gives it, not in the year-first form.
    useFacts(facts("2.0.0", "Yew", "Beta", "Feb 2 2026"));
    testing::internal::CaptureStdout();
    EXPECT_TRUE(_svReadVersionInfoTestHook());
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "  Version: [2.0.0]\n"
              "  Release: [Yew]\n"
              "  Description: [Beta]\n"
              "  Date: [Feb 2 2026]\n");
    // The pointer taken before the hook ran still reads the same text.
    EXPECT_STREQ(version, "1.0.0 (Fir)");
    EXPECT_STREQ(svOrvaneVersion(), "1.0.0 (Fir)");
    EXPECT_STREQ(svOrvaneReleaseDate(), "2025-01-01");
}

// Here no getter has run before the hook, so its own call fixes the facts. The Yew facts installed
// afterwards reach neither the version nor the image date.
TEST(ReleaseTexts, TestHookAsTheFirstCallFixesTheTextsFirst) {
    useFacts(facts("1.0.0", "Fir", "", "Jan 1 2025"));
    testing::internal::CaptureStdout();
    EXPECT_TRUE(_svReadVersionInfoTestHook());
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "  Version: [1.0.0]\n"
              "  Release: [Fir]\n"
              "  Description: []\n"
              "  Date: [Jan 1 2025]\n");
    useFacts(facts("2.0.0", "Yew", "Beta", "Feb 2 2026"));
    EXPECT_STREQ(svOrvaneVersion(), "1.0.0 (Fir)");
    EXPECT_STREQ(svOrvaneImageDate(), "January 1, 2025");
}

struct StageCase {
    int status;
    const char* stage;
};

// GoogleTest finds this overload by the parameter's type and uses it to show the status in place
// of the raw bytes of the struct.
void PrintTo(const StageCase& c, std::ostream* os) {
    *os << c.status;
}

class ReleaseStage : public testing::TestWithParam<StageCase> {};

TEST_P(ReleaseStage, StatusNamesTheStage) {
    useFacts(facts("1.0.0", "Fir", "", "Jan 1 2025", GetParam().status));
    EXPECT_STREQ(svOrvaneReleaseStage(), GetParam().stage);
    // The same buffer, unchanged, on every call.
    const char* first = svOrvaneReleaseStage();
    // Compares the pointers, not the characters.
    EXPECT_EQ(svOrvaneReleaseStage(), first);
    EXPECT_STREQ(first, GetParam().stage);
}

// The values 3 and -1 lie outside the named stages and give an empty text, not a null pointer or
// an error.
INSTANTIATE_TEST_SUITE_P(AllStatuses, ReleaseStage,
                         testing::Values(StageCase{0, "development"}, StageCase{1, "prerelease"},
                                         StageCase{2, "release"}, StageCase{3, ""},
                                         StageCase{-1, ""}));

struct DateCase {
    const char* date;
    const char* iso;       // null: the date unchanged
    const char* longDate;  // null: the date unchanged
};

// The quotes make an empty date and spaces at either end visible in the test output.
void PrintTo(const DateCase& c, std::ostream* os) {
    *os << '"' << c.date << '"';
}

class ReleaseDate : public testing::TestWithParam<DateCase> {};

// A date that can't be read is not an error: both getters then hand back the fact unchanged, which
// the null entries stand for.
TEST_P(ReleaseDate, BothForms) {
    const DateCase& c = GetParam();
    useFacts(facts("1.0.0", "Fir", "", c.date));
    EXPECT_STREQ(svOrvaneReleaseDate(), c.iso ? c.iso : c.date);
    EXPECT_STREQ(svOrvaneImageDate(), c.longDate ? c.longDate : c.date);
}

// The readable dates show that outer spaces and a leading zero in the day are accepted, and that
// the year is padded to four digits in the first form only: year 7 gives 0007-05-01 but May 1, 7.
// The others each break one rule: the month must be three letters in the right case, the day 1 to
// 31, the year present and at most 9999, and nothing may follow it.
INSTANTIATE_TEST_SUITE_P(
    Dates, ReleaseDate,
    testing::Values(
        DateCase{"Sep 30 2025", "2025-09-30", "September 30, 2025"},
        DateCase{"Mar 9 2025", "2025-03-09", "March 9, 2025"},
        DateCase{"Dec 31 9999", "9999-12-31", "December 31, 9999"},
        DateCase{"  May 1 7  ", "0007-05-01", "May 1, 7"},
        DateCase{"Jan 05 2025", "2025-01-05", "January 5, 2025"},
        DateCase{"sep 30 2025", nullptr, nullptr}, DateCase{"Sept 30 2025", nullptr, nullptr},
        DateCase{"Sep 30 2025 extra", nullptr, nullptr}, DateCase{"Sep 30 2025x", nullptr, nullptr},
        DateCase{"Sep 30", nullptr, nullptr}, DateCase{"Sep 0 2025", nullptr, nullptr},
        DateCase{"Sep 32 2025", nullptr, nullptr}, DateCase{"Sep -1 2025", nullptr, nullptr},
        DateCase{"Sep 30 10000", nullptr, nullptr},
        DateCase{"Sep 30 99999999999999999999", nullptr, nullptr}, DateCase{"", nullptr, nullptr},
        DateCase{"2025-09-30", nullptr, nullptr}));

}  // namespace
