/*
 * Keeps services as type-erased shared pointers, each under an interface name and a numeric id.
 * Registering through a context yields the id, a lookup by name puts the id into a reference, and
 * getService turns that reference back into the pointer. A framework and its contexts share one
 * registry, while a registration holds it weakly and so does not keep it alive. The functions at
 * the end manage a single process-wide framework under a mutex of their own.
 */
#include <cppmicroservices/Framework.hpp>
#include <foundation/cppmicroservices/framework.hpp>

#include <mutex>
#include <stdexcept>
#include <vector>

namespace cppmicroservices {

namespace detail {

class ServiceRegistry {
  public:
    std::uint64_t add(const std::string& interfaceId, std::shared_ptr<void> service) {
        std::lock_guard lock(fMutex);
        // Ids start at 1 and are not reused, so 0 can mean "no service" and a stale id finds
        // nothing.
        const std::uint64_t id = ++fLastId;
        fEntries.push_back({id, interfaceId, std::move(service)});
        return id;
    }
    void remove(std::uint64_t id) {
        // If this is the last pointer, the service's destructor runs here; calling back into the
        // registry under the non-recursive mutex would deadlock.
        std::shared_ptr<void> released;  // destroyed after the lock is given up
        std::lock_guard lock(fMutex);
        for (auto it = fEntries.begin(); it != fEntries.end(); ++it) {
            if (it->id == id) {
                released = std::move(it->service);
                fEntries.erase(it);
                return;
            }
        }
    }
    // The earliest registration wins: with ids 1 and 2 under one name this gives 1, and 2 once 1
    // is removed.
    std::uint64_t first(const std::string& interfaceId) const {
        std::lock_guard lock(fMutex);
        for (const Entry& e : fEntries) {
            if (e.interfaceId == interfaceId) {
                return e.id;
            }
        }
        return 0;
    }
    // Id and name must both match. The returned pointer keeps the service alive even if it is
    // unregistered afterwards.
    std::shared_ptr<void> get(std::uint64_t id, const std::string& interfaceId) const {
        std::lock_guard lock(fMutex);
        for (const Entry& e : fEntries) {
            if (e.id == id && e.interfaceId == interfaceId) {
                return e.service;
            }
        }
        return {};
    }

  private:
    struct Entry {
        std::uint64_t id;
        std::string interfaceId;
        std::shared_ptr<void> service;
    };
    mutable std::mutex fMutex;
    std::uint64_t fLastId = 0;
    std::vector<Entry> fEntries;  // in the order of registration
};

}  // namespace detail

// A second call, or one made after the registry is gone, does nothing because the weak pointer no
// longer locks.
void ServiceRegistrationBase::Unregister() {
    if (auto registry = fRegistry.lock()) {
        registry->remove(fId);
    }
    fRegistry.reset();
    fId = 0;
}

ServiceRegistrationBase BundleContext::registerService(const std::string& interfaceId,
                                                       std::shared_ptr<void> service) {
    if (!service) {
        throw std::invalid_argument("cannot register a null service");
    }
    if (!fRegistry) {
        throw std::logic_error("the bundle context belongs to no framework");
    }
    return ServiceRegistrationBase(fRegistry, fRegistry->add(interfaceId, std::move(service)));
}

ServiceReferenceBase BundleContext::findReference(const std::string& interfaceId) const {
    if (!fRegistry) {
        return {};
    }
    const std::uint64_t id = fRegistry->first(interfaceId);
    return id == 0 ? ServiceReferenceBase() : ServiceReferenceBase(id, interfaceId);
}

// Looks the id up afresh, so a reference whose service has been unregistered since gives an empty
// pointer.
std::shared_ptr<void> BundleContext::getService(const ServiceReferenceBase& reference) const {
    if (!fRegistry || !reference) {
        return {};
    }
    return fRegistry->get(reference.fId, reference.fInterface);
}

Framework::Framework() : fRegistry(std::make_shared<detail::ServiceRegistry>()) {}
Framework::~Framework() = default;

BundleContext Framework::GetBundleContext() const {
    return BundleContext(fRegistry);
}

}  // namespace cppmicroservices

namespace foundation::cppmicroservices {

namespace {
std::mutex gMutex;
std::shared_ptr<::cppmicroservices::Framework> gFramework;
}  // namespace

std::shared_ptr<::cppmicroservices::Framework> getFramework() {
    std::lock_guard lock(gMutex);
    return gFramework;
}

std::shared_ptr<::cppmicroservices::Framework> startFramework() {
    std::lock_guard lock(gMutex);
    if (!gFramework) {
        gFramework = std::make_shared<::cppmicroservices::Framework>();
    }
    return gFramework;
}

// Declared before the lock, `stopped` is destroyed after the mutex is released. Callers still
// holding the framework keep it alive, and the next start makes a new one with an empty registry.
void stopFramework() {
    std::shared_ptr<::cppmicroservices::Framework> stopped;
    std::lock_guard lock(gMutex);
    stopped = std::move(gFramework);
}

}  // namespace foundation::cppmicroservices
