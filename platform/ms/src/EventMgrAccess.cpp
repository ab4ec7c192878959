/*
 * Keeps the process's event managers in one mutex-guarded record: a default one, one per machine
 * made on first request, and an active one, unset until a caller provides it.
 */
#include <ovutil/eventmgr/EventMgrAccess.hpp>

#include <map>
#include <mutex>

namespace ovutil::eventmgr {

using foundation::msg_svc::eventmgr::EventMgr;

namespace {

// Never destroyed: subscriptions held by statics may end after other statics
// are gone.
struct Managers {
    std::mutex mutex;
    boost::shared_ptr<EventMgr> local = boost::make_shared<EventMgr>();
    std::map<std::uint64_t, boost::shared_ptr<EventMgr>> perMachine;
    boost::shared_ptr<EventMgr> active;
};

Managers& managers() {
    static Managers* m = new Managers;
    return *m;
}

}  // namespace

boost::shared_ptr<EventMgr> createLocalEventMgr(
    const boost::optional<ovutil::contextmgr::OvmID>& ovm) {
    Managers& m = managers();
    std::lock_guard lock(m.mutex);
    if (!ovm) {
        return m.local;
    }
    // An unknown id inserts an empty pointer, filled below; later calls with that id share the
    // manager.
    auto& slot = m.perMachine[ovm->value];
    if (!slot) {
        slot = boost::make_shared<EventMgr>();
    }
    return slot;
}

boost::optional<boost::shared_ptr<EventMgr>> getActiveEventMgr() {
    Managers& m = managers();
    std::lock_guard lock(m.mutex);
    if (!m.active) {
        return boost::none;
    }
    return m.active;
}

void setActiveEventMgr(const boost::shared_ptr<EventMgr>& manager) {
    // Declared before the lock because locals are destroyed in reverse: a manager whose last
    // reference ends here is destroyed with the mutex free.
    boost::shared_ptr<EventMgr> old;
    Managers& m = managers();
    std::lock_guard lock(m.mutex);
    old = m.active;  // released after the lock, below
    m.active = manager;
}

}  // namespace ovutil::eventmgr
