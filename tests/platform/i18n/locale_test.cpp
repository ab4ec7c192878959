// The global locale from the environment and the system language. Each case
// runs in its own process, so the environment set first is the one read.

#include <gtest/gtest.h>

#include <boost/variant/get.hpp>

#include <fl/i18n/locale.hpp>

#include "support/vm.hpp"

using fl::i18n::KqLocale;
using testsupport::ScopedEnv;

namespace {

// Sets the whole locale environment for one scope, so that nothing inherited from the machine
// running the tests can decide a result. The four variables the cases vary are parameters, with
// null standing for an unset variable; the other four categories get null here, which leaves them
// to LC_ALL or LANG.
struct LocaleEnv {
    LocaleEnv(const char* all, const char* ctype, const char* messages, const char* lang)
        : all("LC_ALL", all),
          ctype("LC_CTYPE", ctype),
          numeric("LC_NUMERIC", nullptr),
          time("LC_TIME", nullptr),
          collate("LC_COLLATE", nullptr),
          monetary("LC_MONETARY", nullptr),
          messages("LC_MESSAGES", messages),
          lang("LANG", lang) {}
    ScopedEnv all, ctype, numeric, time, collate, monetary, messages, lang;
};

}  // namespace

TEST(KqLocaleTest, CategoryNames) {
    const char* expected[] = {"LC_CTYPE",   "LC_NUMERIC",  "LC_TIME",
                              "LC_COLLATE", "LC_MONETARY", "LC_MESSAGES"};
    // The position in the table is the category number that the other cases pass to get_lc_name: 0
    // is LC_CTYPE, 1 is LC_NUMERIC and 5 is LC_MESSAGES.
    for (int c = 0; c < KqLocale::kCategoryCount; ++c) {
        EXPECT_EQ(KqLocale::getLcCategoryName(c), expected[c]);
    }
    // Valid numbers run from 0 to 5, so these are the first value past each end.
    EXPECT_THROW(KqLocale::getLcCategoryName(6), std::out_of_range);
    EXPECT_THROW(KqLocale::getLcCategoryName(-1), std::out_of_range);
}

TEST(KqLocaleTest, UnsetEnvironmentIsTheCLocale) {
    LocaleEnv env(nullptr, nullptr, nullptr, nullptr);
    const auto locale = KqLocale::global();
    for (int c = 0; c < KqLocale::kCategoryCount; ++c) {
        EXPECT_EQ(locale->get_lc_name(c), "C");
    }
    EXPECT_EQ(locale->get_encoding_name(), "US-ASCII");
    EXPECT_EQ(boost::get<std::string>(locale->get_encoding(true)), "US-ASCII");
    EXPECT_EQ(fl::i18n::KqLcUtil::getInitStatusMsg(),
              "No locale is set in the environment; the C locale is used.");
    EXPECT_EQ(fl::i18n::KqLcUtil::getInitWarningMsg(), "");
}

// The name and the encoding come from different parts of the setting: "C.UTF-8" gives the category
// name "C" and the encoding "UTF-8". The status message keeps the full setting and names the
// variable it came from.
TEST(KqLocaleTest, CUtf8FromLang) {
    LocaleEnv env(nullptr, nullptr, nullptr, "C.UTF-8");
    const auto locale = KqLocale::global();
    EXPECT_EQ(locale->get_lc_name(0), "C");
    EXPECT_EQ(locale->get_encoding_name(), "UTF-8");
    EXPECT_EQ(boost::get<std::string>(locale->get_encoding(false)), "UTF-8");
    EXPECT_EQ(fl::i18n::KqLcUtil::getInitStatusMsg(), "The locale is \"C.UTF-8\", from LANG.");
}

// A category whose own variable names an unavailable locale drops to C and does not go on to LANG.
// The encoding follows LC_CTYPE, hence US-ASCII here although LANG asks for UTF-8.
TEST(KqLocaleTest, UnavailableLocaleFallsBackWithAWarning) {
    LocaleEnv env(nullptr, "xx_NOWHERE.UTF-8", nullptr, "C.UTF-8");
    const auto locale = KqLocale::global();
    EXPECT_EQ(locale->get_lc_name(0), "C");
    EXPECT_EQ(locale->get_encoding_name(), "US-ASCII");
    EXPECT_EQ(locale->get_lc_name(1), "C");  // LC_NUMERIC from LANG
    EXPECT_EQ(fl::i18n::KqLcUtil::getInitWarningMsg(),
              "The locale \"xx_NOWHERE.UTF-8\" (LC_CTYPE) is not available; LC_CTYPE uses the C "
              "locale.\n");
}

TEST(KqLocaleTest, InstalledGlobalReplacesTheEnvironmentOne) {
    const std::string names[KqLocale::kCategoryCount] = {"a", "b", "c", "d", "e", "f"};
    auto mine = std::make_shared<KqLocale>(names, "EUC-JP");
    KqLocale::set_global(mine);
    EXPECT_EQ(KqLocale::global(), mine);
    EXPECT_EQ(KqLocale::global()->get_lc_name(5), "f");
    EXPECT_THROW(KqLocale::global()->get_lc_name(6), std::out_of_range);
    // Null removes the installed locale, and global() goes back to giving another one. The test
    // still holds mine, so its address cannot be reused and the pointer comparison below means
    // something.
    KqLocale::set_global(nullptr);
    EXPECT_NE(KqLocale::global(), mine);
}

// LC_ALL wins over LC_MESSAGES, which wins over LANG: en_GB in LC_ALL gives 0x0809 although both
// others say ja_JP. The encoding and the "@euro" modifier play no part, and "ja" alone is enough.
// No setting and "C" give the same id as en_US, while an unknown language gives 0.
TEST(SystemLanguage, FromTheLocaleEnvironment) {
    struct Case {
        const char* all;
        const char* messages;
        const char* lang;
        std::uint16_t id;
    };
    const Case cases[] = {
        {nullptr, nullptr, nullptr, 0x0409},       {nullptr, nullptr, "C", 0x0409},
        {nullptr, nullptr, "ja_JP.UTF-8", 0x0411}, {nullptr, nullptr, "ja", 0x0411},
        {nullptr, nullptr, "ja_JP.eucJP", 0x0411}, {nullptr, nullptr, "en_US.UTF-8", 0x0409},
        {nullptr, nullptr, "de_DE@euro", 0x0407},  {nullptr, "ja_JP", "en_US", 0x0411},
        {"en_GB.UTF-8", "ja_JP", "ja_JP", 0x0809}, {nullptr, nullptr, "zz_QQ", 0},
    };
    // Each round replaces the environment within the same process, so the function has to read the
    // variables on every call; an id remembered from the first row would fail at the first
    // Japanese one.
    for (const Case& c : cases) {
        LocaleEnv env(c.all, nullptr, c.messages, c.lang);
        EXPECT_EQ(fl::i18n::system_default_language_id(), c.id)
            << (c.all ? c.all : "-") << " " << (c.messages ? c.messages : "-") << " "
            << (c.lang ? c.lang : "-");
    }
}
