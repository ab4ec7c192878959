/*
 * Checks the settings tree in memory: lookup by dotted name, values on several levels, change
 * events and the roots. A read without a level takes the session value first, then the user value,
 * then the factory one, while a read with a level looks at that level alone. Each test of the tree
 * makes its own root and adds the factory nodes before looking anything up.
 */
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <foundation/msg_svc/eventmgr/EventMgr.hpp>
#include <settings/in_orvane/Settings.hpp>

namespace {

using settings::core::Settings;
namespace ex = settings::core::exception;

TEST(SettingsStore, FactoryTreeAndLevels) {
    auto root = Settings::createRoot();
    settings::core::addFactoryTree(*root);
    auto cw = root->getSettingsByFullName("orvane.commandwindow");
    ASSERT_TRUE(cw);
    EXPECT_EQ(cw->getFullName(), "orvane.commandwindow");
    EXPECT_EQ(cw->get<std::u16string>("NumericFormat"), u"short");
    EXPECT_EQ(cw->get<std::vector<int>>("WindowSize"), (std::vector<int>{80, 25}));
    EXPECT_EQ(root->getSettingsByFullName("orvane.editor.tab")->get<int>("TabSize"), 4);

    cw->set<std::u16string>("NumericFormat", u"long", "user");
    EXPECT_EQ(cw->get<std::u16string>("NumericFormat"), u"long");
    cw->set<std::u16string>("NumericFormat", u"hex", "session");
    // An empty level name means the effective value, the same as leaving the level out.
    EXPECT_EQ(cw->get<std::u16string>("NumericFormat", ""), u"hex");
    EXPECT_EQ(cw->get<std::u16string>("NumericFormat", "user"), u"long");
    EXPECT_EQ(cw->get<std::u16string>("NumericFormat", "factory"), u"short");
    EXPECT_TRUE(cw->isSet("NumericFormat", "user"));
    // Removing the session value uncovers the user value long, not the factory value short.
    cw->unset("NumericFormat", "session");
    EXPECT_EQ(cw->get<std::u16string>("NumericFormat"), u"long");
    EXPECT_FALSE(cw->isSet("NumericFormat", "session"));
}

TEST(SettingsStore, Errors) {
    auto root = Settings::createRoot();
    settings::core::addFactoryTree(*root);
    auto cw = root->getSettingsByFullName("orvane.commandwindow");
    EXPECT_THROW(cw->get<bool>("NoSuchKey"), ex::KeyNotFound);
    EXPECT_THROW(cw->get<int>("NumericFormat"), ex::TypeMismatch);
    // A key keeps the type it was added with, so a set with another type is refused too.
    EXPECT_THROW(cw->set<int>("NumericFormat", 3, "session"), ex::TypeMismatch);
    EXPECT_THROW(cw->get<bool>("UseTrueFalseForLogical", "bogus"), ex::InvalidLevel);
    // An empty level is fine for reading but not for writing, since a write needs one definite
    // level.
    EXPECT_THROW(cw->set<bool>("UseTrueFalseForLogical", true, ""), ex::InvalidLevel);
    // A named level does not fall back: the factory value exists, but nothing is set at user
    // level.
    EXPECT_THROW(cw->get<bool>("UseTrueFalseForLogical", "user"), ex::ValueNotSet);
    // A missing node is reported as null, unlike a missing key, which throws.
    EXPECT_EQ(root->getSettingsByFullName("orvane.nothing"), nullptr);
    EXPECT_EQ(root->getSettingsByFullName(""), nullptr);
}

TEST(SettingsStore, ListenersSeeEachChangeUntilDisconnected) {
    auto root = Settings::createRoot();
    settings::core::addFactoryTree(*root);
    auto cw = root->getSettingsByFullName("orvane.commandwindow");
    std::vector<std::string> seen;
    {
        // The connection ends with this block, so the change made after it must not reach the
        // listener.
        foundation::msg_svc::eventmgr::ScopedConnection connection;
        connection.assign(settings::in_orvane::addListener(
            cw, [&](const settings::core::SettingsValueChangeEvent& e) {
                // The listener reads the key back inside the callback. The 1 it gets shows that
                // the new value is stored before listeners are called.
                seen.push_back(e.getNodeName() + "/" + e.getKeyName() + "@" + e.getLevel() + "=" +
                               (cw->get<bool>(e.getKeyName()) ? "1" : "0"));
            }));
        cw->set<bool>("SuppressCellBraces", true, "session");
        // Another node's change is not this node's.
        root->getSettingsByFullName("orvane.editor.tab")->set<int>("TabSize", 8, "session");
    }
    cw->set<bool>("SuppressCellBraces", false, "session");
    EXPECT_EQ(seen,
              (std::vector<std::string>{"orvane.commandwindow/SuppressCellBraces@session=1"}));
}

TEST(SettingsRoots, MadeOnFirstUseOrInstalled) {
    const ovutil::contextmgr::OvrID other{7};
    auto blessed = settings::in_orvane::getSettingsRoot(ovutil::contextmgr::BlessedOvrID);
    ASSERT_TRUE(blessed);
    // The first call makes the root and later calls return that same one; another id gets a root
    // of its own.
    EXPECT_EQ(settings::in_orvane::getSettingsRoot(ovutil::contextmgr::BlessedOvrID), blessed);
    EXPECT_NE(settings::in_orvane::getSettingsRoot(other), blessed);
    // An installed null counts as a choice: the next call returns null and does not make a new
    // root.
    settings::in_orvane::setSettingsRoot(other, nullptr);
    EXPECT_EQ(settings::in_orvane::getSettingsRoot(other), nullptr);
    auto standalone = settings::standalone::getSettingsRoot();
    ASSERT_TRUE(standalone);
    EXPECT_NE(standalone, blessed);
    EXPECT_TRUE(standalone->getSettingsByFullName("orvane.commandwindow"));
}

}  // namespace
