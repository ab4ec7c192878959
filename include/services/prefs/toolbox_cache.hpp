#pragma once

// The toolbox path cache: whether to use it, and the names of its files.
// The system cache files lie in the installation ("toolbox/local/
// toolbox_cache[-ovr]-glnxa64.xml"), the user cache file in the
// local-settings folder ("toolbox_cache[-ovr]-31.7.0-<hash of the
// installation root>-glnxa64.xml"); "-ovr" marks the deployed runtime's form.
// The names are made once per process from the installation root of that
// moment.

#include <string>

#include <services/export.hpp>

enum ToolboxCachePref {
    ToolboxCacheOff = 0,
    ToolboxCacheOn = 1,
    ToolboxCacheOnWithDiagnostics = 2
};

// Off without settings, without the node "orvane.toolboxpathcache" or with
// its "EnableToolboxPathCache" false; with diagnostics when the legacy
// preference "GeneralUseToolboxCacheDiag" is "Btrue" in any letter case.
SERVICES_API ToolboxCachePref svGetCachePreference();
// Stable for the life of the process.
SERVICES_API const char* svGetSystemToolboxCacheFile(bool deployedRuntime);
// The empty text without a local-settings folder.
SERVICES_API std::u16string svGetToolboxCacheFile(bool deployedRuntime);
// The calling thread's copy, valid until its next call on that thread;
// without a local-settings folder the bare file name.
SERVICES_API const char* svGetToolboxCacheFileOld(bool deployedRuntime);
