// Whether the toolbox path cache is used, and the names of its files.

#include <services/prefs/toolbox_cache.hpp>

#include <array>
#include <cstdio>
#include <string>

#include <boost/thread/tss.hpp>

#include <fl/i18n/convert.hpp>
#include <fl/i18n/lcctype.hpp>
#include <ovutil/contextmgr/ContextRegistry.hpp>
#include <services/prefs/preferences.hpp>
#include <services/state/install_root.hpp>
#include <settings/in_orvane/Settings.hpp>
#include <ut/hash.hpp>
#include <ut/malloc.hpp>

#include "services/common/per_machine.hpp"
#include "services/prefs/path_join.hpp"

namespace {

constexpr std::size_t kFullNameSize = 1281;  // 1280 characters and the NUL
constexpr std::size_t kNameSize = 256;

// Full names of the two files below the installation root. The root is declared first and so is
// ready when the constructor body joins it.
struct SystemToolboxCacheFileState {
    SystemToolboxCacheFileState() : root(svOrvaneRoot()) {
        // A joined name that does not fit raises an error, so no half-built state is kept. The
        // longer relative name has 43 characters; with one separator, a root of up to 1236
        // characters fits: 1236 + 1 + 43 = 1280.
        services::prefs::prefsFullFileName(deployedRuntimeFile, kFullNameSize, root.c_str(),
                                           "toolbox/local/toolbox_cache-ovr-glnxa64.xml");
        services::prefs::prefsFullFileName(file, kFullNameSize, root.c_str(),
                                           "toolbox/local/toolbox_cache-glnxa64.xml");
    }
    std::string root;
    char deployedRuntimeFile[kFullNameSize] = {};
    char file[kFullNameSize] = {};
};

// Bare file names without a folder, which the callers join to the local-settings folder on each
// call. The hash of the root lets installations that share that folder use different files, unless
// their hashes collide.
struct ToolboxCacheFileState {
    ToolboxCacheFileState() : root(svOrvaneRoot()) {
        const unsigned hash = ut_hash_string(0, root.c_str());
        // Neither name can be cut short: with a ten-digit hash the longer one has 47 characters,
        // well below kNameSize.
        std::snprintf(file, kNameSize, "toolbox_cache-31.7.0-%u-glnxa64.xml", hash);
        std::snprintf(deployedRuntimeFile, kNameSize, "toolbox_cache-ovr-31.7.0-%u-glnxa64.xml",
                      hash);
    }
    const char* name(bool deployedRuntime) const {
        return deployedRuntime ? deployedRuntimeFile : file;
    }
    std::string root;
    char deployedRuntimeFile[kNameSize] = {};
    char file[kNameSize] = {};
};

template <class State>
const State& processState() {
    return services::common::perMachine<State, services::common::ProcessScope>();
}

}  // namespace

ToolboxCachePref svGetCachePreference() {
    const auto root =
        settings::in_orvane::getSettingsRoot(ovutil::contextmgr::ContextRegistry::getOvrID());
    // Each missing piece means off: no settings root, no settings node, or the setting being
    // false. The legacy preference file is read only once the cache is known to be on.
    if (!root) {
        return ToolboxCacheOff;
    }
    const auto node = root->getSettingsByFullName("orvane.toolboxpathcache");
    if (!node || !node->get<bool>("EnableToolboxPathCache", "")) {
        return ToolboxCacheOff;
    }
    char* diagnostics = svGetPref("GeneralUseToolboxCacheDiag");
    // The stored value is compared whole, leading letter included and case ignored, so the line
    // GeneralUseToolboxCacheDiag=Btrue turns diagnostics on.
    const bool on = fl::i18n::lcctype::strcasecmp(fl::i18n::to_ustring(diagnostics), u"Btrue") == 0;
    // svGetPref returns a copy made by utStrdup, which the caller must free.
    utFree(diagnostics);
    return on ? ToolboxCacheOnWithDiagnostics : ToolboxCacheOn;
}

// The pointer leads into the shared state object, so the caller must not free it.
const char* svGetSystemToolboxCacheFile(bool deployedRuntime) {
    const auto& state = processState<SystemToolboxCacheFileState>();
    return deployedRuntime ? state.deployedRuntimeFile : state.file;
}

std::u16string svGetToolboxCacheFile(bool deployedRuntime) {
    const std::u16string folder = svGetLocalSettingsDirectory();
    // Without this test joinPath would return the bare file name, which would then be taken
    // relative to the current directory.
    if (folder.empty()) {
        return {};
    }
    const auto& state = processState<ToolboxCacheFileState>();
    return services::prefs::joinPath<std::u16string>(
        folder, fl::i18n::to_ustring(state.name(deployedRuntime)));
}

const char* svGetToolboxCacheFileOld(bool deployedRuntime) {
    // One buffer per thread: callers on different threads never share it.
    static boost::thread_specific_ptr<std::array<char, kFullNameSize>> fullName;
    const char* folder = svGetLocalSettingsDirectoryOld();
    const auto& state = processState<ToolboxCacheFileState>();
    // Allocated on the thread's first call and overwritten by later ones, so the returned name
    // holds only until this thread calls again.
    if (!fullName.get()) {
        fullName.reset(new std::array<char, kFullNameSize>());
    }
    services::prefs::prefsFullFileName(fullName->data(), kFullNameSize, folder,
                                       state.name(deployedRuntime));
    return fullName->data();
}
