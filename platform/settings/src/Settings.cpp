/*
 * Implements a tree of typed settings with three levels per key, and the registry of the roots
 * that runtimes use. A write changes the value under its node's lock, releases it, publishes the
 * change event and, for the user level, then calls userLevelChanged. Each node has a lock of its
 * own, so a walk down a path holds one lock at a time. The registry makes a root on first request
 * under its own lock; the blessed runtime's root is also attached to the user settings file, with
 * the checks registered up to then.
 */
#include <settings/core/Settings.hpp>
#include <settings/core/folders.hpp>
#include <settings/in_orvane/Settings.hpp>

#include <iostream>
#include <map>
#include <mutex>
#include <optional>
#include <stdexcept>

#include <boost/make_shared.hpp>

#include <fl/i18n/convert.hpp>

namespace settings::core {

namespace exception {
// Defining the destructors out of line places each class's vtable and type information in this
// library, so a handler in another library can match the type.
SettingsException::~SettingsException() = default;
KeyNotFound::~KeyNotFound() = default;
NodeNotFound::~NodeNotFound() = default;
TypeMismatch::~TypeMismatch() = default;
InvalidLevel::~InvalidLevel() = default;
ValueNotSet::~ValueNotSet() = default;
}  // namespace exception

namespace eventmgr = foundation::msg_svc::eventmgr;

SettingsValueChangeEvent::SettingsValueChangeEvent(std::string node, std::string key,
                                                   std::string level)
    : BaseEvent(boost::make_shared<eventmgr::DerivedTypeInformation<SettingsValueChangeEvent>>()),
      fNode(std::move(node)),
      fKey(std::move(key)),
      fLevel(std::move(level)) {}
SettingsValueChangeEvent::SettingsValueChangeEvent(const SettingsValueChangeEvent& other) = default;
SettingsValueChangeEvent::~SettingsValueChangeEvent() = default;
SettingsValueChangeEvent* SettingsValueChangeEvent::clone() const {
    return new SettingsValueChangeEvent(*this);
}

namespace {

// Index of a level among a key's values; -1 for the value in force.
int levelIndex(const std::string& level, bool forWriting) {
    // The value in force is computed, not stored, so it has no slot to write: for a writer the
    // empty level falls through to InvalidLevel.
    if (level.empty() && !forWriting) {
        return -1;
    }
    if (level == "factory") {
        return 0;
    }
    if (level == "user") {
        return 1;
    }
    if (level == "session") {
        return 2;
    }
    throw exception::InvalidLevel("settings: unknown level \"" + level + "\"");
}

}  // namespace

// Leaves fRoot unset, since no shared pointer to the node exists yet; createRoot and addNode set
// it straight after construction.
Settings::Settings(std::string name, std::string fullName)
    : fName(std::move(name)),
      fFullName(std::move(fullName)),
      fEvents(boost::make_shared<eventmgr::EventMgr>()) {}

Settings::~Settings() = default;

boost::shared_ptr<Settings> Settings::createRoot() {
    boost::shared_ptr<Settings> root(new Settings("", ""));
    // fRoot is a weak pointer, so the root does not keep itself alive through its own member.
    root->fRoot = root;
    return root;
}

// Takes one part of the path per turn: "orvane.editor.tab" looks up "orvane", then "editor" in it,
// then "tab". The child is copied out as a shared pointer, so it stays alive once the parent's
// lock is released. An empty path or part finds nothing, because addNode refuses empty names.
boost::shared_ptr<Settings> Settings::getSettingsByFullName(const std::string& path) const {
    boost::shared_ptr<const Settings> node = shared_from_this();
    std::size_t start = 0;
    while (node && start <= path.size()) {
        const std::size_t dot = path.find('.', start);
        const std::string part =
            path.substr(start, dot == std::string::npos ? std::string::npos : dot - start);
        boost::shared_ptr<Settings> child;
        {
            std::lock_guard<std::mutex> lock(node->fLock);
            auto it = node->fChildren.find(part);
            if (it != node->fChildren.end()) {
                child = it->second;
            }
        }
        if (!child) {
            return nullptr;
        }
        if (dot == std::string::npos) {
            return child;
        }
        node = child;
        start = dot + 1;
    }
    return nullptr;
}

boost::shared_ptr<Settings> Settings::addNode(const std::string& name) {
    if (name.empty() || name.find('.') != std::string::npos) {
        throw std::invalid_argument("settings: bad node name \"" + name + "\"");
    }
    std::lock_guard<std::mutex> lock(fLock);
    // Lookup and insertion share one lock, so two threads asking for the same name get the same
    // child. A new name first gets a null pointer, which is filled in before the lock is released.
    auto& child = fChildren[name];
    if (!child) {
        // The root's full name is empty, so its children take their bare name, "orvane"; one level
        // down the parts are joined, "orvane.editor".
        child.reset(new Settings(name, fFullName.empty() ? name : fFullName + "." + name));
        child->fRoot = fRoot;
    }
    return child;
}

// Nodes made before a bad part stay in the tree: "a..b" adds "a", then raises
// std::invalid_argument for the empty part.
boost::shared_ptr<Settings> Settings::addNodes(const std::string& path) {
    boost::shared_ptr<Settings> node = shared_from_this();
    std::size_t start = 0;
    for (;;) {
        const std::size_t dot = path.find('.', start);
        node = node->addNode(
            path.substr(start, dot == std::string::npos ? std::string::npos : dot - start));
        if (dot == std::string::npos) {
            return node;
        }
        start = dot + 1;
    }
}

void Settings::addKeyValue(const std::string& key, SettingValue value) {
    std::lock_guard<std::mutex> lock(fLock);
    if (fKeys.count(key) != 0) {
        throw std::invalid_argument("settings: key \"" + key + "\" exists");
    }
    // The factory slot is filled as the key is made and unset refuses to clear it; setValue relies
    // on this to know the key's type. No event is published for a new key.
    fKeys[key].levels[0] = std::move(value);
}

bool Settings::hasKey(const std::string& key) const {
    std::lock_guard<std::mutex> lock(fLock);
    return fKeys.count(key) != 0;
}

SettingValue Settings::getValue(const std::string& key, const std::string& level) const {
    // The level is checked before the key, so an unknown level raises InvalidLevel even when the
    // key is missing too.
    const int index = levelIndex(level, false);
    std::lock_guard<std::mutex> lock(fLock);
    auto it = fKeys.find(key);
    if (it == fKeys.end()) {
        throw exception::KeyNotFound("settings: node \"" + fFullName + "\" has no key \"" + key +
                                     "\"");
    }
    const Key& k = it->second;
    if (index >= 0) {
        if (!k.levels[index]) {
            throw exception::ValueNotSet("settings: key \"" + key + "\" has no " + level +
                                         " value");
        }
        return *k.levels[index];
    }
    // Goes from session down to factory and takes the first value set: with factory 4, user 2 and
    // no session value the answer is 2.
    for (int i = 2; i >= 0; --i) {
        if (k.levels[i]) {
            return *k.levels[i];
        }
    }
    throw exception::ValueNotSet("settings: key \"" + key + "\" has no value");
}

void Settings::setValue(const std::string& key, SettingValue value, const std::string& level) {
    const int index = levelIndex(level, true);
    {
        std::lock_guard<std::mutex> lock(fLock);
        auto it = fKeys.find(key);
        if (it == fKeys.end()) {
            throw exception::KeyNotFound("settings: node \"" + fFullName + "\" has no key \"" +
                                         key + "\"");
        }
        const SettingValue& factory = *it->second.levels[0];
        // The variant's index serves as the type: a key added with the int 4 accepts 8 but refuses
        // true. The factory value itself may be replaced, though only by one of the same type.
        if (factory.index() != value.index()) {
            throw exception::TypeMismatch("settings: key \"" + key + "\" of node \"" + fFullName +
                                          "\" has another type");
        }
        it->second.levels[index] = std::move(value);
    }
    // Published with the lock released, so a listener may read or write this node. An event goes
    // out even when the new value equals the old one.
    eventmgr::publish<SettingsValueChangeEvent>(*fEvents, 0, fFullName, key, level);
    if (index == 1) {
        // Comes last, so if saving raises, the value is already in memory and the event has been
        // published.
        userLevelChanged(key);
    }
}

bool Settings::isSet(const std::string& key, const std::string& level) const {
    // Passing true makes the empty level an InvalidLevel here too, while a missing key simply
    // gives false.
    const int index = levelIndex(level, true);
    std::lock_guard<std::mutex> lock(fLock);
    auto it = fKeys.find(key);
    return it != fKeys.end() && it->second.levels[index].has_value();
}

void Settings::unset(const std::string& key, const std::string& level) {
    const int index = levelIndex(level, true);
    if (index == 0) {
        throw exception::InvalidLevel("settings: the factory value cannot be removed");
    }
    {
        std::lock_guard<std::mutex> lock(fLock);
        auto it = fKeys.find(key);
        // Removing what is not there is no error and publishes no event.
        if (it == fKeys.end() || !it->second.levels[index]) {
            return;
        }
        it->second.levels[index].reset();
    }
    eventmgr::publish<SettingsValueChangeEvent>(*fEvents, 0, fFullName, key, level);
    if (index == 1) {
        userLevelChanged(key);
    }
}

// Works once per root: addNodes would return the existing nodes, but the first addKey of a second
// call raises std::invalid_argument. The C++ type of each value fixes its key's type, hence the
// explicit std::u16string around texts.
void addFactoryTree(Settings& root) {
    auto cw = root.addNodes("orvane.commandwindow");
    cw->addKey("NumericFormat", std::u16string(u"short"));
    cw->addKey("DisplayLineSpacing", std::u16string(u"loose"));
    cw->addKey("WindowSize", std::vector<int>{80, 25});
    cw->addKey("UseEightyColumnDisplayWidth", false);
    cw->addKey("UseTrueFalseForLogical", false);
    cw->addKey("SuppressCellBraces", false);
    root.addNodes("orvane.editor.tab")->addKey("TabSize", 4);
    root.addNodes("orvane")->addKey("UserPath", std::u16string(u"$documents/ORVANE"));
    root.addNodes("orvane.toolboxpathcache")->addKey("EnableToolboxPathCache", true);
    root.addNodes("orvane.desktop.currentfolder")->addKey("History", std::vector<std::u16string>{});
}

}  // namespace settings::core

namespace {

boost::shared_ptr<settings::core::Settings> factoryRoot() {
    auto root = settings::core::Settings::createRoot();
    settings::core::addFactoryTree(*root);
    return root;
}

struct Checks {
    std::mutex lock;
    settings::core::UserValueChecks byKey;
};

Checks& checks() {
    static Checks* c = new Checks();  // never destroyed: reachable at exit
    return *c;
}

// Returns a copy, so a root gets the checks as they stood when it was made, and the lock is not
// held while the file is read.
settings::core::UserValueChecks userValueChecks() {
    Checks& c = checks();
    std::lock_guard<std::mutex> lock(c.lock);
    return c.byKey;
}

// The blessed runtime's root keeps its user level in the preference folder.
boost::shared_ptr<settings::core::Settings> blessedRoot() {
    auto root = factoryRoot();
    try {
        // Passing false means that merely reading the settings does not create the preference
        // folder.
        const std::u16string folder = settings::core::getPreferencesDirectoryUStr(false);
        if (folder.empty()) {
            std::cerr << "settings: no home folder; user settings are kept for this session only"
                      << std::endl;
        } else {
            settings::core::attachUserSettingsFile(
                root, fl::i18n::to_string(folder) + "/" + settings::core::kUserSettingsFileName,
                userValueChecks());
        }
    } catch (const settings::core::exception::SettingsException& e) {
        // Also reached for a relative XDG_CONFIG_HOME, which getPreferencesDirectoryUStr raises.
        // The root already has its factory tree, so the caller still gets a usable store.
        std::cerr << "settings: user settings are kept for this session only: " << e.what()
                  << std::endl;
    }
    return root;
}

// A runtime missing from byRuntime has no root yet, whereas an entry with a null pointer means "no
// store" was installed. The optional likewise marks a standalone root not yet made.
struct Roots {
    std::mutex lock;
    std::map<std::uint64_t, boost::shared_ptr<settings::core::Settings>> byRuntime;
    std::optional<boost::shared_ptr<settings::core::Settings>> standalone;
};

Roots& roots() {
    static Roots* r = new Roots();  // never destroyed: reachable at exit
    return *r;
}

}  // namespace

namespace settings::in_orvane {

// The lock is held while a root is made, file reading included, so concurrent first calls share
// one root. Code that runs during the load, such as a value check, must therefore not ask for a
// root itself.
boost::shared_ptr<core::Settings> getSettingsRoot(ovutil::contextmgr::OvrID id) {
    Roots& r = roots();
    std::lock_guard<std::mutex> lock(r.lock);
    auto it = r.byRuntime.find(id.value);
    if (it == r.byRuntime.end()) {
        it = r.byRuntime
                 .emplace(id.value,
                          id == ovutil::contextmgr::BlessedOvrID ? blessedRoot() : factoryRoot())
                 .first;
    }
    return it->second;
}

void setSettingsRoot(ovutil::contextmgr::OvrID id, boost::shared_ptr<core::Settings> root) {
    Roots& r = roots();
    std::lock_guard<std::mutex> lock(r.lock);
    // An empty root is stored as an entry too, which stops getSettingsRoot from making a fresh
    // one. Callers still holding the former root keep it alive.
    r.byRuntime[id.value] = std::move(root);
}

// Registered value checks are not cleared, so the next blessed root uses them again.
void resetSettingsRoots() {
    Roots& r = roots();
    std::lock_guard<std::mutex> lock(r.lock);
    r.byRuntime.clear();
    r.standalone.reset();
}

void setUserValueCheck(const std::string& nodePath, const std::string& key,
                       core::UserValueCheck check) {
    Checks& c = checks();
    std::lock_guard<std::mutex> lock(c.lock);
    // Builds the name the checks are looked up by, such as "orvane.editor.tab/TabSize".
    c.byKey[nodePath + "/" + key] = std::move(check);
}

std::unique_ptr<foundation::msg_svc::eventmgr::Connection> addListener(
    const boost::shared_ptr<const core::Settings>& node,
    const boost::function<void(const core::SettingsValueChangeEvent&)>& callback) {
    if (!node) {
        throw std::invalid_argument("settings: addListener needs a node");
    }
    if (callback.empty()) {
        throw std::invalid_argument("settings: addListener needs a callback");
    }
    // Each node has its own event manager, so changes in child nodes do not reach this callback.
    return foundation::msg_svc::eventmgr::subscribe<core::SettingsValueChangeEvent>(
        *node->eventManager(), callback);
}

}  // namespace settings::in_orvane

namespace settings::standalone {

// This root is never attached to a file here, so its user level starts without saved values.
boost::shared_ptr<core::Settings> getSettingsRoot() {
    Roots& r = roots();
    std::lock_guard<std::mutex> lock(r.lock);
    if (!r.standalone) {
        r.standalone = factoryRoot();
    }
    return *r.standalone;
}

}  // namespace settings::standalone
