#pragma once

// A node of the settings tree. Nodes are named by dotted paths from the root
// ("orvane.commandwindow"); each holds typed keys with a value at up to three
// levels: "factory", "user" and "session". Reading at the empty level gives
// the value in force: session, else user, else factory.
//
// A key has one type (bool, int, UTF-16 text, a vector of int or a vector of
// UTF-16 texts), fixed when
// it is added; reading or writing it as another type raises TypeMismatch.
// Every successful write publishes a SettingsValueChangeEvent on the node's
// event manager (see settings/in_orvane/Settings.hpp for listeners), on the
// writing thread, after the node's lock is released.
//
// Any thread may read and write; a value written by one caller is seen by the
// next read of any caller.
//
// A root may keep its user level in a file (attachUserSettingsFile below):
// then every change at the "user" level rewrites that file.

#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <variant>
#include <vector>

#include <boost/enable_shared_from_this.hpp>
#include <boost/shared_ptr.hpp>
#include <boost/weak_ptr.hpp>

#include <foundation/msg_svc/eventmgr/BaseEvent.hpp>
#include <foundation/msg_svc/eventmgr/EventMgr.hpp>
#include <platform/api.hpp>

namespace settings::core {

class UserSettingsFile;

namespace exception {
// Root of the store's errors.
class KQ_PLATFORM_API SettingsException : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
    ~SettingsException() override;
};
class KQ_PLATFORM_API KeyNotFound : public SettingsException {
  public:
    using SettingsException::SettingsException;
    ~KeyNotFound() override;
};
class KQ_PLATFORM_API NodeNotFound : public SettingsException {
  public:
    using SettingsException::SettingsException;
    ~NodeNotFound() override;
};
class KQ_PLATFORM_API TypeMismatch : public SettingsException {
  public:
    using SettingsException::SettingsException;
    ~TypeMismatch() override;
};
class KQ_PLATFORM_API InvalidLevel : public SettingsException {
  public:
    using SettingsException::SettingsException;
    ~InvalidLevel() override;
};
// A key read at a level where it has no value.
class KQ_PLATFORM_API ValueNotSet : public SettingsException {
  public:
    using SettingsException::SettingsException;
    ~ValueNotSet() override;
};
}  // namespace exception

using SettingValue =
    std::variant<bool, int, std::u16string, std::vector<int>, std::vector<std::u16string>>;

// A key's check of a value from the user settings file (a value of the key's
// type): false refuses it.
using UserValueCheck = std::function<bool(const SettingValue&)>;
// The checks of the keys that have one, by "node.path/Key".
using UserValueChecks = std::map<std::string, UserValueCheck>;

// Published after a value of a node changed.
class KQ_PLATFORM_API SettingsValueChangeEvent : public foundation::msg_svc::eventmgr::BaseEvent {
  public:
    SettingsValueChangeEvent(std::string node, std::string key, std::string level);
    SettingsValueChangeEvent(const SettingsValueChangeEvent& other);
    ~SettingsValueChangeEvent() override;
    SettingsValueChangeEvent* clone() const override;

    const std::string& getNodeName() const { return fNode; }  // full dotted name
    const std::string& getKeyName() const { return fKey; }
    const std::string& getLevel() const { return fLevel; }

    friend bool operator==(const SettingsValueChangeEvent& a, const SettingsValueChangeEvent& b) {
        return a.fNode == b.fNode && a.fKey == b.fKey && a.fLevel == b.fLevel;
    }
    static std::u16string_view eventTypeName() noexcept {
        return u"settings::core::SettingsValueChangeEvent";
    }

  private:
    std::string fNode;
    std::string fKey;
    std::string fLevel;
};

class KQ_PLATFORM_API Settings : public boost::enable_shared_from_this<Settings> {
  public:
    // A new root node (full name "").
    static boost::shared_ptr<Settings> createRoot();
    ~Settings();
    Settings(const Settings&) = delete;
    Settings& operator=(const Settings&) = delete;

    const std::string& getName() const { return fName; }
    const std::string& getFullName() const { return fFullName; }

    // The node at a dotted path below this one, or null when there is none.
    boost::shared_ptr<Settings> getSettingsByFullName(const std::string& path) const;
    // The child of that name, made when missing.
    boost::shared_ptr<Settings> addNode(const std::string& name);
    // The node at a dotted path, made with its parents when missing.
    boost::shared_ptr<Settings> addNodes(const std::string& path);

    // Adds a key with its factory value (its type is the value's); adding a
    // key that exists raises std::invalid_argument.
    template <class T>
    void addKey(const std::string& key, const T& factoryValue) {
        addKeyValue(key, SettingValue(factoryValue));
    }
    bool hasKey(const std::string& key) const;

    // The value at `level` ("" the value in force, "factory", "user",
    // "session"). KeyNotFound, TypeMismatch, InvalidLevel, ValueNotSet.
    template <class T>
    T get(const std::string& key, const std::string& level = "") const {
        SettingValue v = getValue(key, level);
        if (auto* p = std::get_if<T>(&v)) {
            return std::move(*p);
        }
        throw exception::TypeMismatch("settings: key \"" + key + "\" of node \"" + fFullName +
                                      "\" has another type");
    }
    // Stores the value at `level` ("factory", "user" or "session").
    template <class T>
    void set(const std::string& key, const T& value, const std::string& level) {
        setValue(key, SettingValue(value), level);
    }
    // Whether the key has a value at `level`.
    bool isSet(const std::string& key, const std::string& level) const;
    // Removes the value at `level` ("user" or "session").
    void unset(const std::string& key, const std::string& level);

    // The event manager on which this node's change events are published.
    const boost::shared_ptr<foundation::msg_svc::eventmgr::EventMgr>& eventManager() const {
        return fEvents;
    }

  private:
    Settings(std::string name, std::string fullName);
    void addKeyValue(const std::string& key, SettingValue value);
    SettingValue getValue(const std::string& key, const std::string& level) const;
    void setValue(const std::string& key, SettingValue value, const std::string& level);
    void userLevelChanged(const std::string& key) const;

    friend class UserSettingsFile;
    friend void attachUserSettingsFile(const boost::shared_ptr<Settings>&, const std::string&,
                                       UserValueChecks);

    struct Key {
        std::optional<SettingValue> levels[3];  // factory, user, session
    };

    const std::string fName;
    const std::string fFullName;
    mutable std::mutex fLock;
    std::map<std::string, Key> fKeys;
    std::map<std::string, boost::shared_ptr<Settings>> fChildren;
    boost::shared_ptr<foundation::msg_svc::eventmgr::EventMgr> fEvents;
    boost::weak_ptr<Settings> fRoot;              // the root of this node's tree
    std::shared_ptr<UserSettingsFile> fUserFile;  // on a root: where its user level lives
};

// Keeps the user level of `root`'s tree in the file at `path` (UTF-8 text):
// applies the user values the file holds now, then saves the file after
// every change at the "user" level. Several processes may keep their user
// level in one file: a save takes an advisory lock (the file "<path>.lock"
// beside it, removed when the save ends), reads the file again, replaces
// only the keys this tree changed since its last save (the other values are
// the file's, whoever wrote them), writes a temporary file, renames it over
// the old one and releases the lock.
// Lines it cannot apply (a node or key this tree lacks, a value of another
// type, a value the key's check refuses) are kept in the file until this
// tree changes that key; a refused value is reported at load on standard
// error with the file, the line and the key, and the default stands. A
// damaged file is renamed aside ("<path>.damaged", "<path>.damaged.2", ...)
// and reported on standard error; the user level then starts empty. A file
// that cannot be read, or set aside, is reported and left alone: the user
// level is then not kept. A change whose file cannot be locked within a few
// seconds, read again or written raises SettingsException after the value
// changed in memory; nothing is written, and the next save writes it too.
//
// File format, one value a line ("#" starts a comment line):
//     node.path/Key = bool true
//     node.path/Key = int -3
//     node.path/Key = text "long \"g\"\n"      (escapes \\ \" \n \r \t)
//     node.path/Key = ints 80 25
//     node.path/Key = texts "/a" "/b c"
KQ_PLATFORM_API void attachUserSettingsFile(const boost::shared_ptr<Settings>& root,
                                            const std::string& path);

// As above, with the keys' checks applied to the file's values.
KQ_PLATFORM_API void attachUserSettingsFile(const boost::shared_ptr<Settings>& root,
                                            const std::string& path, UserValueChecks checks);

}  // namespace settings::core
