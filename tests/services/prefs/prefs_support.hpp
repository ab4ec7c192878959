#pragma once

// A home folder of its own for a preferences test: HOME, XDG_CONFIG_HOME and
// XDG_DATA_HOME point into a new temporary folder, removed at the end.

#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

#include <fl/i18n/MessageCatalog.hpp>
#include <fl/i18n/convert.hpp>
#include <foundation/core/except/Exception.hpp>

#include "support/files.hpp"
#include "support/vm.hpp"

namespace prefs_test {

namespace fs = std::filesystem;

class TempHome {
  public:
    TempHome() : fRoot(makeRoot()) {
        fHome.emplace("HOME", fRoot.c_str());
        fConfig.emplace("XDG_CONFIG_HOME", (fRoot / ".config").c_str());
        fData.emplace("XDG_DATA_HOME", (fRoot / ".local/share").c_str());
    }
    ~TempHome() {
        std::error_code ec;
        fs::remove_all(fRoot, ec);
    }
    const fs::path& root() const { return fRoot; }
    fs::path preferences() const { return fRoot / ".config/orvane/V3107k"; }
    fs::path localSettings() const { return fRoot / ".local/share/orvane/V3107k"; }

  private:
    static fs::path makeRoot() {
        std::string pattern = (fs::temp_directory_path() / "prefs_test_XXXXXX").string();
        return mkdtemp(pattern.data());
    }
    fs::path fRoot;
    std::optional<testsupport::ScopedEnv> fHome, fConfig, fData;
};

using testsupport::readFile;
using testsupport::writeFile;

// Identifier and message text of the user error `f` raises.
struct Raised {
    std::string id;
    std::string text;
};
template <class F>
Raised raised(F&& f) {
    try {
        f();
    } catch (const foundation::core::except::IMsgIDException& e) {
        return {e.get_error_id(), fl::i18n::to_string(e.GetUnicodeMessageTxt())};
    }
    return {};
}

}  // namespace prefs_test
