/*
 * Keeps the table of named switches and carries out the reads and writes made through handles. A
 * handle resolves to a record, either given at construction or found by name, and the record's
 * scope decides whether the value comes from the active virtual machine or from the process.
 * Records are neither moved nor destroyed, so handles use their pointers without the table's lock.
 * That lock covers only definitions and lookups, while counters and process values are atomic.
 */
#include <foundation/feature/IFeature.hpp>

#include <atomic>
#include <deque>
#include <mutex>
#include <shared_mutex>
#include <unordered_map>

#include <foundation/usm/Detail.hpp>

#include "feature_control.hpp"
#include "feature_data.hpp"

namespace foundation::feature {

// The plain fields are written once, during definition under the lock; whatever changes later is
// atomic.
struct FeatureData {
    std::size_t index;
    std::string name;
    FeatureScope scope;
    int defaultValue;
    bool readOnly;
    std::atomic<int> processValue;
    std::atomic<std::uint64_t> reads{0};
    std::atomic<std::uint64_t> writes{0};
};

namespace {

// Changes A-Z only, whatever the locale; bytes of UTF-8 sequences pass through unchanged.
std::string foldAscii(std::string_view s) {
    std::string key(s);
    for (char& c : key) {
        if (c >= 'A' && c <= 'Z') {
            c = static_cast<char>(c - 'A' + 'a');
        }
    }
    return key;
}

// Definitions only grow; the deque keeps every record's address stable.
struct Registry {
    std::shared_mutex mutex;
    std::deque<FeatureData> features;
    std::unordered_map<std::string, FeatureData*> byName;
    std::unordered_map<std::string, FeatureData*> byFoldedName;
};

// The caller must hold the mutex exclusively, or be the only one able to see the registry. The
// first definition of a name wins; later defaults and scopes are ignored.
void defineLocked(Registry& r, const std::string& name, int defaultValue, FeatureScope scope,
                  bool readOnly) {
    if (r.byName.count(name)) {
        return;
    }
    FeatureData& d = r.features.emplace_back();
    // The first switch gets 0. Machines key their values by this number, so it must not change.
    d.index = r.features.size() - 1;
    d.name = name;
    d.scope = scope;
    d.defaultValue = defaultValue;
    d.readOnly = readOnly;
    d.processValue.store(defaultValue);
    r.byName.emplace(name, &d);
    // emplace keeps an existing key: if "webui" and then "WebUI" are defined, the caseless lookup
    // finds "webui", while exact lookup finds both.
    r.byFoldedName.emplace(foldAscii(name), &d);
}

Registry& registry() {
    // The static's initialization runs once, with other threads waiting for it, so the built-in
    // switches need no lock.
    static Registry* r = [] {
        auto* reg = new Registry;  // never destroyed: handles may outlive statics
        // The platform's own switches read by the command window.
        defineLocked(*reg, "js_singlekeypress", 0, FeatureScope::Ovm, false);
        defineLocked(*reg, "js_singlekeypress_DOT", 0, FeatureScope::Ovm, false);
        defineLocked(*reg, "webui", 0, FeatureScope::Process, false);
        // On: switch-control commands refuse unknown switch names.
        defineLocked(*reg, "FCtrlBuiltinUnknownFeatureNameError", 0, FeatureScope::Process, false);
        return reg;
    }();
    return *r;
}

// A machine's own values of the per-machine switches, by switch index.
struct VmValues {
    std::unordered_map<std::size_t, int> values;
};

// Null without an active machine, which sends callers to the process value. Otherwise the
// machine's table is created on first use.
VmValues* vmValues() {
    if (!usm::Detail<usm::scope::Ovm>::isRequiredContextActive()) {
        return nullptr;
    }
    return &usm::getOrCreate<VmValues, usm::scope::Ovm>();
}

// Makes the protected constructor usable for handles tied to a known record.
class Handle final : public IFeature {
  public:
    explicit Handle(FeatureData* d) : IFeature(d) {}
};

}  // namespace

IFeature::~IFeature() = default;

FeatureData* IFeature::boundData() const {
    return nullptr;
}

int IFeature::get() const {
    FeatureData* d = data();
    if (!d) {
        return 0;  // a handle whose switch is not defined (yet)
    }
    // Relaxed order is enough, as the counter orders no other data.
    d->reads.fetch_add(1, std::memory_order_relaxed);
    if (d->scope == FeatureScope::Ovm) {
        if (VmValues* vm = vmValues()) {
            auto it = vm->values.find(d->index);
            // A machine that has not set the switch reads the default, not the process value. With
            // default 0 and 5 set while no machine was active, a machine still reads 0.
            return it == vm->values.end() ? d->defaultValue : it->second;
        }
    }
    return d->processValue.load(std::memory_order_acquire);
}

// The view points into the record's name and stays valid after the handle is gone.
std::string_view IFeature::getName() const {
    FeatureData* d = data();
    return d ? std::string_view(d->name) : boundName();
}
bool IFeature::isReadOnly() const {
    FeatureData* d = data();
    return d && d->readOnly;
}
FeatureScope IFeature::getScope() const {
    FeatureData* d = data();
    return d ? d->scope : FeatureScope::Process;
}
std::uint64_t IFeature::getReadCount() const {
    FeatureData* d = data();
    return d ? d->reads.load(std::memory_order_relaxed) : 0;
}
std::uint64_t IFeature::getWriteCount() const {
    FeatureData* d = data();
    return d ? d->writes.load(std::memory_order_relaxed) : 0;
}

void IFeature::setImpl(int value, std::string_view) {
    FeatureData* d = data();
    if (!d) {
        return;
    }
    d->writes.fetch_add(1, std::memory_order_relaxed);
    // With a machine active, a per-machine set changes that machine alone; the process value and
    // other machines keep theirs.
    VmValues* vm = d->scope == FeatureScope::Ovm ? vmValues() : nullptr;
    if (vm) {
        vm->values[d->index] = value;
    } else {
        d->processValue.store(value, std::memory_order_release);
    }
    // Callbacks see the new value.
    detail::notifyChanged(d, *this);
}

namespace detail {

// The pointer outlives the lock because records stay where they are. Null means not defined at
// this moment.
FeatureData* findFeatureData(std::string_view name) {
    Registry& r = registry();
    std::shared_lock lock(r.mutex);
    auto it = r.byName.find(std::string(name));
    return it == r.byName.end() ? nullptr : it->second;
}

}  // namespace detail

bool hasFeature(std::string_view name) {
    Registry& r = registry();
    std::shared_lock lock(r.mutex);
    return r.byName.count(std::string(name)) != 0;
}

namespace management {

void defineFeature(const std::string& name, int defaultValue, FeatureScope scope, bool readOnly) {
    Registry& r = registry();
    // Exclusive, since the deque and both maps change together; lookups share the lock.
    std::unique_lock lock(r.mutex);
    defineLocked(r, name, defaultValue, scope, readOnly);
}

FeaturePtr getFeature(std::string_view name) {
    Registry& r = registry();
    std::shared_lock lock(r.mutex);
    auto it = r.byName.find(std::string(name));
    return it == r.byName.end() ? nullptr : std::make_unique<Handle>(it->second);
}

FeaturePtr getFeatureIgnoreCase(std::string_view name) {
    Registry& r = registry();
    std::shared_lock lock(r.mutex);
    auto it = r.byFoldedName.find(foldAscii(name));
    return it == r.byFoldedName.end() ? nullptr : std::make_unique<Handle>(it->second);
}

// A snapshot: switches defined after the lock is released are not in it.
std::vector<FeaturePtr> getAllFeatures() {
    Registry& r = registry();
    std::shared_lock lock(r.mutex);
    std::vector<FeaturePtr> all;
    all.reserve(r.features.size());
    for (FeatureData& d : r.features) {
        all.push_back(std::make_unique<Handle>(&d));
    }
    return all;
}

}  // namespace management
}  // namespace foundation::feature
