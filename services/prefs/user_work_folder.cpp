// The user work folder: the setting "UserPath" of the node "orvane", with
// the placeholder "$documents" resolved.

#include <services/prefs/user_work_folder.hpp>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include <boost/algorithm/string/replace.hpp>

#include <fl/i18n/MessageCatalog.hpp>
#include <fl/i18n/convert.hpp>
#include <ox/warnings.hpp>
#include <settings/core/folders.hpp>
#include <settings/in_orvane/Settings.hpp>

#include "services/prefs/prefs_errors.hpp"

namespace services {

// Defines the members of an exception class that carries one text. clone() returns a heap copy the
// caller must delete, and rethrow() throws with the concrete type, so a handler for that class
// catches it.
#define SERVICES_PREFS_TEXT_EXCEPTION(Class, Getter)                \
    Class::Class(std::u16string&& text) : fText(std::move(text)) {} \
    Class::Class(const Class&) = default;                           \
    Class::Class(Class&&) noexcept = default;                       \
    Class& Class::operator=(const Class&) = default;                \
    Class& Class::operator=(Class&&) noexcept = default;            \
    Class::~Class() = default;                                      \
    Class* Class::clone() const {                                   \
        return new Class(*this);                                    \
    }                                                               \
    void Class::rethrow() const {                                   \
        throw *this;                                                \
    }                                                               \
    const std::u16string& Class::Getter() const {                   \
        return fText;                                               \
    }

SERVICES_PREFS_TEXT_EXCEPTION(SettingsNodeDoesNotExist, GetSettingsPath)
SERVICES_PREFS_TEXT_EXCEPTION(CouldNotResolveDocumentsDir, GetPathToResolve)
SERVICES_PREFS_TEXT_EXCEPTION(CouldNotCreateUserWorkFolder, GetUserWorkFolderToCreate)

#undef SERVICES_PREFS_TEXT_EXCEPTION

}  // namespace services

namespace {

namespace fs = std::filesystem;
using settings::core::Settings;

constexpr std::u16string_view kPlaceholder = u"$documents";

std::string environment(const char* name) {
    const char* value = std::getenv(name);
    return value ? value : "";
}

// XDG_DOCUMENTS_DIR of the user-dirs file ("$HOME/..." or an absolute
// path), else ~/Documents; empty without a home folder. No trailing "/".
std::u16string getDocumentsFolder() {
    const std::string home = environment("HOME");
    std::string configHome = environment("XDG_CONFIG_HOME");
    // A relative XDG_CONFIG_HOME is treated like an unset one. With HOME=/home/u the folder
    // becomes /home/u/.config; without HOME it becomes empty and the file lookup is skipped.
    if (configHome.empty() || fs::path(configHome).is_relative()) {
        configHome = home.empty() ? "" : home + "/.config";
    }
    std::string folder;
    if (!configHome.empty()) {
        std::ifstream in(fs::path(configHome) / "user-dirs.dirs");
        for (std::string line; std::getline(in, line);) {
            const std::string key = "XDG_DOCUMENTS_DIR=\"";
            // The key ends with the opening quote, so the size test makes sure the closing quote
            // is a second one; a line holding just the key would otherwise pass.
            if (line.rfind(key, 0) != 0 || line.size() < key.size() + 1 || line.back() != '"') {
                continue;
            }
            // For XDG_DOCUMENTS_DIR="$HOME/Docs" the line has 30 characters and the key 19, which
            // leaves the 10 of $HOME/Docs. Dropping the 5 of $HOME below then gives /home/u/Docs.
            std::string value = line.substr(key.size(), line.size() - key.size() - 1);
            if (value.rfind("$HOME", 0) == 0 && !home.empty()) {
                value = home + value.substr(5);
            }
            if (!value.empty() && value.front() == '/') {
                // The loop goes on after a match, so the last usable line wins. A value that isn't
                // absolute leaves the earlier result alone.
                folder = value;
            }
        }
    }
    if (folder.empty() && !home.empty()) {
        folder = home + "/Documents";
    }
    // Taking off the slash keeps "$documents/work" from getting two in a row. The size test spares
    // a bare "/", which would otherwise turn empty and count as unresolved.
    if (folder.size() > 1 && folder.back() == '/') {
        folder.pop_back();
    }
    return fl::i18n::path_to_ustring(folder);
}

std::u16string expandDocumentsPlaceholder(const std::u16string& value) {
    if (value.rfind(kPlaceholder, 0) != 0) {
        return value;
    }
    const std::u16string documents = getDocumentsFolder();
    if (documents.empty()) {
        throw services::CouldNotResolveDocumentsDir(std::u16string(value));
    }
    std::u16string result = value;
    // The prefix test above decides whether to expand, but later occurrences are replaced as well.
    // "$documents/work" with /home/u/Documents gives /home/u/Documents/work.
    boost::algorithm::replace_all(result, kPlaceholder, documents);
    return result;
}

void createUserWorkFolderIfMissing(const std::u16string& folder) {
    try {
        const fs::path path(folder);
        if (!fs::exists(path)) {
            fs::create_directories(path);
        }
    } catch (...) {
        throw services::CouldNotCreateUserWorkFolder(std::u16string(folder));
    }
}

// Puts the raw setting in value and the resolved path in folder. Both are assigned before the
// folder is created, so they keep their results even if creation throws. An empty setting returns
// early and leaves folder as the caller passed it.
void resolveUserWorkFolder(std::u16string& value, std::u16string& folder, bool factory,
                           const boost::shared_ptr<Settings>& root) {
    const boost::shared_ptr<Settings> node = root->getSettingsByFullName("orvane");
    if (!node) {
        throw services::SettingsNodeDoesNotExist(u"orvane");
    }
    value = node->get<std::u16string>("UserPath", factory ? "factory" : "");
    if (value.empty()) {
        return;
    }
    if (value.rfind(kPlaceholder, 0) == 0) {
        // This variable replaces the whole value, not just the placeholder, and is consulted only
        // for settings that start with the placeholder.
        folder = fl::i18n::path_to_ustring(environment("ORVANE_USERWORKDIR"));
        if (folder.empty()) {
            folder = expandDocumentsPlaceholder(value);
        }
    } else {
        folder = value;
    }
    // With a value set at the "user" level the folder is not created here, unless the factory
    // value was asked for.
    if (factory || !node->isSet("UserPath", "user")) {
        createUserWorkFolderIfMissing(folder);
    }
}

template <class MsgID>
void warn(const MsgID& id) {
    const std::string text = fl::i18n::to_string(fl::i18n::MessageCatalog::get_message(id));
    oxWarningMsgId(id.get_error_id().c_str(), text.c_str());
}

}  // namespace

// Turns the failures listed below into warnings and returns normally, so the outputs keep whatever
// was assigned before the failure. Other exceptions pass through.
void svGetPref_UserWorkFolder(std::u16string& value, std::u16string& folder, bool factory,
                              const ovutil::contextmgr::OvrID& id) {
    namespace config = ORVANE::settings::config;
    try {
        const boost::shared_ptr<Settings> root = settings::in_orvane::getSettingsRoot(id);
        if (!root) {
            // The text "root" is a marker: the handler below compares against it to choose between
            // the message for a missing root and the one for a bad path.
            throw services::SettingsNodeDoesNotExist(u"root");
        }
        resolveUserWorkFolder(value, folder, factory, root);
    } catch (const settings::core::exception::ErrorReadingSettingsData& e) {
        warn(config::ErrorReadingSettingsData(e.getDetailErrorMsg()));
    } catch (const services::SettingsNodeDoesNotExist& e) {
        if (e.GetSettingsPath() == u"root") {
            warn(config::NoSettingsRoot());
        } else {
            warn(config::InvalidSettingsPath(e.GetSettingsPath()));
        }
    } catch (const services::CouldNotResolveDocumentsDir& e) {
        warn(ORVANE::qpath::UnableToLocatePersonalFolder(e.GetPathToResolve()));
    } catch (const services::CouldNotCreateUserWorkFolder& e) {
        warn(ORVANE::qpath::UnableToCreatePersonalORVANEWorkFolder(e.GetUserWorkFolderToCreate()));
    }
}

// Resolves in the same way but catches nothing, so the caller has to handle the exceptions.
void svGetPref_UserWorkFolder_NonOVM(std::u16string& value, std::u16string& folder, bool factory) {
    const boost::shared_ptr<Settings> root = settings::standalone::getSettingsRoot();
    if (!root) {
        throw services::SettingsNodeDoesNotExist(u"root");
    }
    resolveUserWorkFolder(value, folder, factory, root);
}
