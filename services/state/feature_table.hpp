#pragma once

// The switch tables behind the registry: one process-wide table filled by
// registration, and per-machine copies of its records made on first lookup.

#include <exception>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <unordered_map>

#include <boost/thread/shared_mutex.hpp>

#include <services/feature_control.hpp>

namespace services::state::detail {

using FeatureMap = std::unordered_map<std::string, std::unique_ptr<svFeature>>;

// The table a lookup works on: the machine's copies, and the lock that
// guards them when they are the process-wide fallback copies (null for a
// machine's own table, which only its interpreter thread uses).
struct VmTable {
    FeatureMap* map;
    std::mutex* guard;
};

// The key of a name: every byte through tolower of the current C locale.
std::string foldName(std::string_view name);
// Folds into `key`, reusing its storage.
void foldNameInto(std::string_view name, std::string& key);

class FeatureTable {
  public:
    struct DuplicateFeatureException : std::exception {};

    // Stores a copy under the folded name. A name already present keeps its
    // first record; without allowDuplicate that throws DuplicateFeatureException.
    void add(const svFeature& record, bool allowDuplicate);
    // The calling machine's copy (counted), or null when the name is unknown.
    svFeature* find(std::string_view name);
    bool contains(const char* name);
    // Number of registered names; "ORVANE:legacy_two_part:p64bitsize" when it
    // does not fit an int.
    int size();
    // Makes sure the machine table holds a copy of every registered record.
    void copyToVm(FeatureMap& vmTable);

  private:
    boost::shared_mutex fMutex;
    FeatureMap fTable;
};

FeatureTable& processFeatureTable();
VmTable vmFeatureTable();

// The calling machine's table for a scope, its guard held when it is the
// shared fallback table.
class HeldVmTable {
  public:
    HeldVmTable() : fTable(vmFeatureTable()) {
        if (fTable.guard) {
            fGuard = std::unique_lock<std::mutex>(*fTable.guard);
        }
    }
    FeatureMap& map() const { return *fTable.map; }

  private:
    VmTable fTable;
    std::unique_lock<std::mutex> fGuard;
};

// The argument-count check of the builtins: too many outputs, too many
// inputs, too few inputs, in that order.
void checkBuiltinArgs(int nlhs, int maxlhs, int nrhs, int minrhs, int maxrhs);

}  // namespace services::state::detail
