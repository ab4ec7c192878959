// Control state and change callbacks of the switches. Kept beside the
// records (keyed by record) so a switch nobody watches costs one lookup per set.

#include <foundation/feature/IFeature.hpp>

#include <mutex>
#include <string>
#include <unordered_map>

#include <boost/signals2/signal.hpp>

#include "feature_control.hpp"
#include "feature_data.hpp"

namespace foundation::feature {

namespace {

constexpr const char* kDefaultState = "Off";

struct Control {
    mutable std::mutex mutex;  // guards state
    std::string state = kDefaultState;
    boost::signals2::signal<void(const IFeature&)> changed;
};

// Never destroyed, like the records: handles may be used while statics die.
struct ControlTable {
    std::mutex mutex;
    std::unordered_map<const FeatureData*, std::unique_ptr<Control>> controls;
};

ControlTable& table() {
    static auto* t = new ControlTable;
    return *t;
}

Control* findControl(const FeatureData* data) {
    ControlTable& t = table();
    std::lock_guard lock(t.mutex);
    auto it = t.controls.find(data);
    return it == t.controls.end() ? nullptr : it->second.get();
}

Control& control(const FeatureData* data) {
    ControlTable& t = table();
    std::lock_guard lock(t.mutex);
    std::unique_ptr<Control>& slot = t.controls[data];
    if (!slot) {
        slot = std::make_unique<Control>();
    }
    return *slot;
}

}  // namespace

namespace detail {

void notifyChanged(const FeatureData* data, const IFeature& setter) {
    if (Control* c = findControl(data)) {
        c->changed(setter);  // outside every lock: a callback may set switches
    }
}

}  // namespace detail

std::string IFeature::getFCtrlState() const {
    const FeatureData* d = data();
    if (!d) {
        return std::string();
    }
    if (const Control* c = findControl(d)) {
        std::lock_guard lock(c->mutex);
        return c->state;
    }
    return kDefaultState;
}

boost::signals2::connection IFeature::addCallback(
    std::function<void(const IFeature&)> callback) const {
    const FeatureData* d = data();
    if (!d) {
        return boost::signals2::connection();
    }
    return control(d).changed.connect(std::move(callback));
}

namespace management {

bool setFCtrlState(std::string_view name, std::string_view state) {
    const FeatureData* d = detail::findFeatureData(name);
    if (!d) {
        return false;
    }
    Control& c = control(d);
    std::lock_guard lock(c.mutex);
    c.state.assign(state);
    return true;
}

}  // namespace management
}  // namespace foundation::feature
