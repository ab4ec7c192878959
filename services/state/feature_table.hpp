#pragma once

// The switch tables behind the registry: one process-wide table filled by
// registration, and per-machine copies of its records made on first lookup.

#include <atomic>
#include <cstdint>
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

// A record's value and call count, as every reader and writer of the library
// touches them: relaxed atomic accesses, since the records of the fallback
// table are shared by all threads without a machine. Only the count of a
// shared record needs a read-modify-write; a machine's own copies are used
// by its interpreter thread alone and pay nothing for it.
inline int recordValue(const svFeature& record) {
    return std::atomic_ref<int>(const_cast<int&>(record.value)).load(std::memory_order_relaxed);
}
inline void setRecordValue(svFeature& record, int value) {
    std::atomic_ref<int>(record.value).store(value, std::memory_order_relaxed);
}
inline std::uint32_t recordCallCount(const svFeature& record) {
    return std::atomic_ref<std::uint32_t>(const_cast<std::uint32_t&>(record.callCount))
        .load(std::memory_order_relaxed);
}
inline void setRecordCallCount(svFeature& record, std::uint32_t count) {
    std::atomic_ref<std::uint32_t>(record.callCount).store(count, std::memory_order_relaxed);
}
inline void countRecordCall(svFeature& record, bool shared) {
    std::atomic_ref<std::uint32_t> count(record.callCount);
    if (shared) {
        count.fetch_add(1, std::memory_order_relaxed);
    } else {
        count.store(count.load(std::memory_order_relaxed) + 1, std::memory_order_relaxed);
    }
}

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
    // Whether the table is the fallback one that all threads without a machine share.
    bool shared() const { return fTable.guard != nullptr; }

  private:
    VmTable fTable;
    std::unique_lock<std::mutex> fGuard;
};

// The argument-count check of the builtins: too many outputs, too many
// inputs, too few inputs, in that order.
void checkBuiltinArgs(int nlhs, int maxlhs, int nrhs, int minrhs, int maxrhs);

}  // namespace services::state::detail
