#pragma once

// Settings roots for the settings tests.

#include <boost/shared_ptr.hpp>

#include <settings/in_orvane/Settings.hpp>

namespace settings_test {

// A fresh factory root installed for the blessed runtime.
inline boost::shared_ptr<settings::core::Settings> installRoot() {
    auto root = settings::core::Settings::createRoot();
    settings::core::addFactoryTree(*root);
    settings::in_orvane::setSettingsRoot(ovutil::contextmgr::BlessedOvrID, root);
    return root;
}

inline boost::shared_ptr<settings::core::Settings> commandWindow(
    const boost::shared_ptr<settings::core::Settings>& root) {
    return root->getSettingsByFullName("orvane.commandwindow");
}

}  // namespace settings_test
