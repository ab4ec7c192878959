#pragma once

// The settings roots: one per runtime and one for use without a language
// virtual machine. A root is made on first use with the factory tree (the
// nodes and keys with their factory values); a host or test may install a
// root of its own, or none (an empty pointer: "no store").

#include <functional>
#include <memory>

#include <boost/function.hpp>
#include <boost/shared_ptr.hpp>

#include <foundation/msg_svc/eventmgr/EventMgr.hpp>
#include <ovutil/contextmgr/ContextRegistry.hpp>
#include <platform/api.hpp>
#include <settings/core/Settings.hpp>

namespace settings::core {
// Adds the factory nodes and keys to a root: "orvane.commandwindow" with
// NumericFormat "short", DisplayLineSpacing "loose", WindowSize {80, 25},
// UseEightyColumnDisplayWidth, UseTrueFalseForLogical and SuppressCellBraces
// false; "orvane.editor.tab" with TabSize 4; "orvane" with UserPath
// "$documents/ORVANE"; "orvane.toolboxpathcache" with EnableToolboxPathCache
// true; "orvane.desktop.currentfolder" with History, the folders made current
// (an empty list of texts).
KQ_PLATFORM_API void addFactoryTree(Settings& root);
}  // namespace settings::core

namespace settings::in_orvane {

// The root of the runtime's settings; empty when none is installed. The
// blessed runtime's root, when made here, keeps its user level in the user
// settings file of the preference folder (settings/core/folders.hpp): it is
// read when the root is made and rewritten at each user-level change.
// Problems with the file are reported on standard error.
KQ_PLATFORM_API boost::shared_ptr<core::Settings> getSettingsRoot(ovutil::contextmgr::OvrID id);
// Installs `root` (empty: no store) for the runtime.
KQ_PLATFORM_API void setSettingsRoot(ovutil::contextmgr::OvrID id,
                                     boost::shared_ptr<core::Settings> root);
// Forgets every installed root: the next use makes fresh factory roots.
KQ_PLATFORM_API void resetSettingsRoots();

// Gives the key of the node at the dotted path `nodePath` a check of the
// values the blessed runtime's user settings file holds for it (see
// attachUserSettingsFile): a refused value is reported and not used. It
// applies to the roots made after it; a later check of the key replaces it.
KQ_PLATFORM_API void setUserValueCheck(const std::string& nodePath, const std::string& key,
                                       core::UserValueCheck check);

// Calls `callback` after each value change of `node` until the connection
// is disconnected (hold it in a ScopedConnection).
KQ_PLATFORM_API std::unique_ptr<foundation::msg_svc::eventmgr::Connection> addListener(
    const boost::shared_ptr<const core::Settings>& node,
    const boost::function<void(const core::SettingsValueChangeEvent&)>& callback);

}  // namespace settings::in_orvane

namespace settings::standalone {
// The root used without a language virtual machine (made on first use with
// the factory tree).
KQ_PLATFORM_API boost::shared_ptr<core::Settings> getSettingsRoot();
}  // namespace settings::standalone
