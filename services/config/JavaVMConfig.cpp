// The Java virtual-machine configuration slot. One mutex guards the slot,
// so a copy taken by getJVMConfig and a concurrent deleteJVMConfig never
// meet on a freed holder; the configuration itself is released outside it.

#include <services/config/JavaVMConfig.hpp>

#include <mutex>
#include <stdexcept>

namespace services::config {

namespace {

struct Slot {
    std::mutex mutex;
    bool assigned = false;  // also by an empty pointer, as the host gave it
    boost::shared_ptr<JavaVMConfig> config;
};

Slot& slot() {
    static Slot* const theSlot = new Slot();  // used up to the host's last shutdown step
    return *theSlot;
}

}  // namespace

JavaVMConfig::~JavaVMConfig() = default;

void setJVMConfig(boost::shared_ptr<JavaVMConfig> config) {
    boost::shared_ptr<JavaVMConfig> refused;  // released after the lock is given up
    {
        Slot& s = slot();
        std::lock_guard lock(s.mutex);
        if (!s.assigned) {
            s.config = std::move(config);
            s.assigned = true;
            return;
        }
        refused = std::move(config);
    }
    throw std::logic_error("setJVMConfig invoked after the JavaVMConfig was already assigned");
}

boost::shared_ptr<JavaVMConfig> getJVMConfig() {
    Slot& s = slot();
    std::lock_guard lock(s.mutex);
    return s.config;
}

void deleteJVMConfig() {
    boost::shared_ptr<JavaVMConfig> removed;
    Slot& s = slot();
    std::lock_guard lock(s.mutex);
    removed.swap(s.config);
    s.assigned = false;
}

}  // namespace services::config
