#include "services/state/feature_table.hpp"

#include <cctype>
#include <cstdint>
#include <cstring>
#include <climits>
#include <new>
#include <typeinfo>

#include <foundation/log/diagnostic_logger.hpp>
#include <ovm/ProcessSession.hpp>

#include "services/common/per_machine.hpp"
#include "services/common/user_error.hpp"
#include "services/state/feature_errors.hpp"

namespace services::state::detail {

namespace {

foundation::log::basic_diagnostic_logger& findLogger() {
    static foundation::log::basic_diagnostic_logger logger("services::feature::find");
    return logger;
}

// Stands in for a machine's table while there is no machine: shared by all
// such callers, so guarded.
struct Fallback {
    std::mutex guard;
    FeatureMap map;
};

Fallback& fallback() {
    static Fallback f;
    return f;
}

}  // namespace

void foldNameInto(std::string_view name, std::string& key) {
    const std::size_t n = name.size();
    key.resize(n);
    const unsigned char* __restrict in = reinterpret_cast<const unsigned char*>(name.data());
    unsigned char* __restrict out = reinterpret_cast<unsigned char*>(key.data());
    // Every C locale folds the ASCII letters alike: no call for them, and
    // eight bytes at a time (bit 7 of each byte of the masks marks the byte).
    constexpr std::uint64_t kHigh = 0x8080808080808080ull;
    std::uint64_t high = 0;
    std::size_t i = 0;
    for (; i + 8 <= n; i += 8) {
        std::uint64_t w;
        std::memcpy(&w, in + i, 8);
        high |= w;
        const std::uint64_t low7 = w & ~kHigh;
        const std::uint64_t aboveZ = low7 + 0x2525252525252525ull;  // > 'Z'
        const std::uint64_t fromA = low7 + 0x3F3F3F3F3F3F3F3Full;   // >= 'A'
        const std::uint64_t upper = (fromA ^ aboveZ) & ~w & kHigh;  // ASCII 'A'..'Z'
        w |= upper >> 2;                                            // +0x20
        std::memcpy(out + i, &w, 8);
    }
    for (; i < n; ++i) {
        const unsigned char u = in[i];
        const bool upper = static_cast<unsigned char>(u - 'A') < 26;
        out[i] = static_cast<unsigned char>(u | (upper ? 0x20 : 0));
        high |= u;
    }
    const bool ascii = (high & kHigh) == 0;
    if (!ascii) {
        for (char& c : key) {
            const auto u = static_cast<unsigned char>(c);
            if (u >= 0x80) {
                c = static_cast<char>(std::tolower(u));
            }
        }
    }
}

std::string foldName(std::string_view name) {
    std::string key;
    foldNameInto(name, key);
    return key;
}

FeatureTable& processFeatureTable() {
    // Never destroyed: registrations and lookups may come from other statics
    // while the process winds down.
    static FeatureTable* table = new FeatureTable;
    return *table;
}

namespace {

// Per thread: the key buffer of lookups. Initial-exec: the library is
// loaded with the program, and a warm lookup should not pay for a general
// TLS lookup.
thread_local std::string tKey __attribute__((tls_model("initial-exec")));

}  // namespace

VmTable vmFeatureTable() {
    static const bool hadSession = ovm::ProcessSession::session() != nullptr;
    // The machine active on this thread, read once for both uses below.
    services::common::Machine* machine = services::common::currentMachine();
    if (!hadSession && !machine) {
        return {&fallback().map, &fallback().guard};
    }
    // The machine's table, remembered by this thread for the machine it
    // belongs to, so that a warm lookup costs one hash search and no lock.
    return {&services::common::perMachineCached<FeatureMap>(machine), nullptr};
}

void FeatureTable::add(const svFeature& record, bool allowDuplicate) {
    std::string key = foldName(record.name);
    boost::unique_lock<boost::shared_mutex> lock(fMutex);
    auto [it, inserted] = fTable.try_emplace(std::move(key), nullptr);
    if (inserted) {
        try {
            it->second = std::make_unique<svFeature>(record);
        } catch (...) {
            fTable.erase(it);
            throw;
        }
    } else if (!allowDuplicate) {
        throw DuplicateFeatureException();
    }
}

svFeature* FeatureTable::find(std::string_view name) {
    std::string& key = tKey;
    foldNameInto(name, key);

    HeldVmTable vm;

    svFeature* record = nullptr;
    if (auto it = vm.map().find(key); it != vm.map().end()) {
        record = it->second.get();
    } else {
        boost::shared_lock<boost::shared_mutex> lock(fMutex);
        auto registered = fTable.find(key);
        if (registered == fTable.end()) {
            lock.unlock();
            KQ_LOG(findLogger(), 16) << "failed to find feature " << name;
            return nullptr;
        }
        auto copy = std::make_unique<svFeature>(*registered->second);
        record = copy.get();
        vm.map().emplace(key, std::move(copy));
    }
    KQ_LOG(findLogger(), 8) << "found feature " << name;
    countRecordCall(*record, vm.shared());
    return record;
}

bool FeatureTable::contains(const char* name) {
    const std::string key = foldName(name);
    boost::shared_lock<boost::shared_mutex> lock(fMutex);
    return fTable.count(key) != 0;
}

int FeatureTable::size() {
    std::size_t n;
    {
        boost::shared_lock<boost::shared_mutex> lock(fMutex);
        n = fTable.size();
    }
    if (n > static_cast<std::size_t>(INT_MAX)) {
        services::detail::throwUserError(ORVANE::legacy_two_part::p64bitsize());
    }
    return static_cast<int>(n);
}

void FeatureTable::copyToVm(FeatureMap& vmTable) {
    boost::shared_lock<boost::shared_mutex> lock(fMutex);
    // A machine table only holds keys copied from here: equal sizes mean complete.
    if (vmTable.size() == fTable.size()) {
        return;
    }
    for (const auto& [key, record] : fTable) {
        auto [it, inserted] = vmTable.try_emplace(key, nullptr);
        if (!inserted) {
            continue;
        }
        try {
            it->second = std::make_unique<svFeature>(*record);
        } catch (const std::bad_alloc&) {
            // Copied again at the machine's next lookup of the name.
            vmTable.erase(it);
        }
    }
}

void checkBuiltinArgs(int nlhs, int maxlhs, int nrhs, int minrhs, int maxrhs) {
    if (nlhs > maxlhs) {
        matrix::detail::error_maxlhs();
    }
    if (nrhs > maxrhs) {
        matrix::detail::error_maxrhs();
    }
    if (nrhs < minrhs) {
        matrix::detail::error_minrhs();
    }
}

}  // namespace services::state::detail
