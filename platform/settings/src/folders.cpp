/*
 * Works out the per-user folders anew on each call from environment variables, the password
 * database and the release suffix. A base folder is chosen first and the release part is added
 * below it. An empty path means that no home folder was found, and the helpers pass it on
 * unchanged.
 */
#include <settings/core/folders.hpp>

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <system_error>
#include <vector>

#include <foundation/paths/paths.hpp>

namespace settings::core {

namespace exception {
RelativePreferencePathNotSupported::~RelativePreferencePathNotSupported() = default;
ErrorReadingSettingsData::ErrorReadingSettingsData(const std::string& what, std::u16string detail)
    : SettingsException(what), fDetail(std::move(detail)) {}
ErrorReadingSettingsData::~ErrorReadingSettingsData() = default;
}  // namespace exception

namespace {

namespace fs = std::filesystem;

// Unset and empty variables both give the empty text, so callers need only one test.
std::string environment(const char* name) {
    const char* value = std::getenv(name);
    return value ? value : "";
}

fs::path homeFolder() {
    std::string home = environment("HOME");
    if (home.empty()) {
        std::vector<char> buffer(16384);
        passwd entry{};
        passwd* found = nullptr;
        // A user without an entry gives result 0 with a null pointer, so both are tested. pw_dir
        // points into the buffer and is copied before the buffer goes away.
        if (getpwuid_r(getuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found &&
            found->pw_dir) {
            home = found->pw_dir;
        }
    }
    return home;
}

// A folder below the home folder; empty without a home.
fs::path belowHome(const char* relative) {
    const fs::path home = homeFolder();
    return home.empty() ? fs::path() : home / relative;
}

fs::path configHome() {
    const std::string configured = environment("XDG_CONFIG_HOME");
    if (configured.empty()) {
        return belowHome(".config");
    }
    if (fs::path(configured).is_relative()) {
        throw exception::RelativePreferencePathNotSupported(
            "The preference folder \"" + configured +
            "\" (XDG_CONFIG_HOME) is a relative path; relative preference folders are not "
            "supported.");
    }
    return configured;
}

fs::path underRelease(const fs::path& base) {
    // Adding the suffix to an empty base would give a path relative to the working folder, so
    // empty stays empty.
    return base.empty() ? fs::path() : base / foundation::paths::getOrvaneSuffixPath(u"");
}

fs::path preferencesFolder() {
    return underRelease(configHome());
}

}  // namespace

std::u16string getPreferencesDirectoryUStr(bool create) {
    const fs::path folder = preferencesFolder();
    if (create && !folder.empty()) {
        std::error_code ec;
        fs::create_directories(folder, ec);
        // The error of the creation is tested before is_directory overwrites ec.
        if (ec || !fs::is_directory(folder, ec)) {
            return {};
        }
    }
    return folder.u16string();
}

std::u16string getPreviousPreferencesDirectoryUStr() {
    const fs::path current = preferencesFolder();
    if (current.empty()) {
        return {};
    }
    const std::u16string release = current.filename().u16string();
    fs::path best;
    std::error_code ec;
    // Errors end the scan without raising; a missing parent folder gives the empty text.
    for (fs::directory_iterator it(current.parent_path(), ec), end; !ec && it != end;
         it.increment(ec)) {
        const std::u16string name = it->path().filename().u16string();
        std::error_code dirError;
        // Names compare as text, not as numbers: beside "V3107k", "V3106k" wins over "V3105k",
        // while "V999a" sorts later and is passed over. The folder test comes last, so it runs
        // only for names that would win.
        if (name < release && (best.empty() || name > best.filename().u16string()) &&
            it->is_directory(dirError)) {
            best = it->path();
        }
    }
    return best.u16string();
}

std::u16string getDefaultPreferencesDirectoryUStr() {
    return underRelease(belowHome(".config")).u16string();
}

std::u16string getLocalSettingsDirectoryUStr() {
    const std::string configured = environment("XDG_DATA_HOME");
    // A relative XDG_DATA_HOME is ignored, as the convention asks.
    const fs::path base = !configured.empty() && fs::path(configured).is_absolute()
                              ? fs::path(configured)
                              : belowHome(".local/share");
    return underRelease(base).u16string();
}

// Only builds the path; the file is neither created nor looked for.
std::u16string getTimestampFileNameUStr() {
    const fs::path folder = preferencesFolder();
    return folder.empty() ? std::u16string() : (folder / "orvane.timestamp").u16string();
}

// Uses the given release in place of the current suffix, and the folder need not exist.
std::u16string orvaneDefaultPrefDirPrefixUStr(const std::u16string& release) {
    const fs::path base = belowHome(".config");
    return base.empty() ? std::u16string() : (base / "orvane" / release).u16string();
}

}  // namespace settings::core
