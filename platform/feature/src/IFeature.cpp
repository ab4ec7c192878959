#include <foundation/feature/IFeature.hpp>

#include <atomic>
#include <deque>
#include <mutex>
#include <shared_mutex>
#include <unordered_map>

#include <foundation/usm/Detail.hpp>

namespace foundation::feature {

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

Registry& registry() {
    static Registry* r = new Registry;  // never destroyed: handles may outlive statics
    return *r;
}

// A machine's own values of the per-machine switches, by switch index.
struct VmValues {
    std::unordered_map<std::size_t, int> values;
};

VmValues* vmValues() {
    if (!usm::Detail<usm::scope::Ovm>::isRequiredContextActive()) {
        return nullptr;
    }
    return &usm::getOrCreate<VmValues, usm::scope::Ovm>();
}

class Handle final : public IFeature {
public:
    explicit Handle(FeatureData* d) : IFeature(d) {}
};

}  // namespace

IFeature::~IFeature() = default;

int IFeature::get() const {
    fData->reads.fetch_add(1, std::memory_order_relaxed);
    if (fData->scope == FeatureScope::Ovm) {
        if (VmValues* vm = vmValues()) {
            auto it = vm->values.find(fData->index);
            return it == vm->values.end() ? fData->defaultValue : it->second;
        }
    }
    return fData->processValue.load(std::memory_order_acquire);
}

std::string_view IFeature::getName() const { return fData->name; }
bool IFeature::isReadOnly() const { return fData->readOnly; }
FeatureScope IFeature::getScope() const { return fData->scope; }
std::uint64_t IFeature::getReadCount() const { return fData->reads.load(std::memory_order_relaxed); }
std::uint64_t IFeature::getWriteCount() const {
    return fData->writes.load(std::memory_order_relaxed);
}

void IFeature::setImpl(int value, std::string_view) {
    fData->writes.fetch_add(1, std::memory_order_relaxed);
    if (fData->scope == FeatureScope::Ovm) {
        if (VmValues* vm = vmValues()) {
            vm->values[fData->index] = value;
            return;
        }
    }
    fData->processValue.store(value, std::memory_order_release);
}

bool hasFeature(std::string_view name) {
    Registry& r = registry();
    std::shared_lock lock(r.mutex);
    return r.byName.count(std::string(name)) != 0;
}

namespace management {

void defineFeature(const std::string& name, int defaultValue, FeatureScope scope, bool readOnly) {
    Registry& r = registry();
    std::unique_lock lock(r.mutex);
    if (r.byName.count(name)) {
        return;
    }
    FeatureData& d = r.features.emplace_back();
    d.index = r.features.size() - 1;
    d.name = name;
    d.scope = scope;
    d.defaultValue = defaultValue;
    d.readOnly = readOnly;
    d.processValue.store(defaultValue);
    r.byName.emplace(name, &d);
    r.byFoldedName.emplace(foldAscii(name), &d);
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
