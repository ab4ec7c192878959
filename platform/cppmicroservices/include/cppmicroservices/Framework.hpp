#pragma once

// Services registered in-process under their interface type. A service is a
// std::shared_ptr to an object implementing the interface; a reference names
// one registered service; the bundle context registers and finds services.
// Any thread may use them.

#include <cstdint>
#include <memory>
#include <string>
#include <typeinfo>

#include <platform/api.hpp>

namespace cppmicroservices {

namespace detail {
class ServiceRegistry;

// The key of an interface: its type's name, which is the same in every
// library of the process.
template <class S>
std::string interfaceId() {
    return typeid(S).name();
}
}  // namespace detail

// One registered service, or none (false).
class KQ_PLATFORM_API ServiceReferenceBase {
  public:
    ServiceReferenceBase() = default;
    explicit operator bool() const { return fId != 0; }
    std::uint64_t id() const { return fId; }

  protected:
    ServiceReferenceBase(std::uint64_t id, std::string interfaceId)
        : fId(id), fInterface(std::move(interfaceId)) {}
    friend class BundleContext;
    std::uint64_t fId = 0;
    std::string fInterface;
};

template <class S>
class ServiceReference : public ServiceReferenceBase {
  public:
    ServiceReference() = default;
    explicit ServiceReference(const ServiceReferenceBase& base) : ServiceReferenceBase(base) {}
};

// What RegisterService gave back: unregisters the service on request.
class KQ_PLATFORM_API ServiceRegistrationBase {
  public:
    ServiceRegistrationBase() = default;
    explicit operator bool() const { return fId != 0; }
    // Removes the service from the registry; later lookups no longer find it.
    // Holders of the service object keep it. A second call does nothing.
    void Unregister();

  protected:
    ServiceRegistrationBase(std::weak_ptr<detail::ServiceRegistry> registry, std::uint64_t id)
        : fRegistry(std::move(registry)), fId(id) {}
    friend class BundleContext;
    std::weak_ptr<detail::ServiceRegistry> fRegistry;
    std::uint64_t fId = 0;
};

template <class S>
class ServiceRegistration : public ServiceRegistrationBase {
  public:
    ServiceRegistration() = default;
    explicit ServiceRegistration(const ServiceRegistrationBase& base)
        : ServiceRegistrationBase(base) {}
};

class KQ_PLATFORM_API BundleContext {
  public:
    BundleContext() = default;  // a context of no framework: finds nothing
    explicit operator bool() const { return static_cast<bool>(fRegistry); }

    // Registers the service under interface S; a null service is refused
    // (std::invalid_argument).
    template <class S>
    ServiceRegistration<S> RegisterService(std::shared_ptr<S> service) {
        return ServiceRegistration<S>(
            registerService(detail::interfaceId<S>(), std::shared_ptr<void>(std::move(service))));
    }
    // The reference of the service registered first under S that is still
    // registered; false when there is none.
    template <class S>
    ServiceReference<S> GetServiceReference() const {
        return ServiceReference<S>(findReference(detail::interfaceId<S>()));
    }
    // The service object of a reference; null when it is no longer registered.
    template <class S>
    std::shared_ptr<S> GetService(const ServiceReference<S>& reference) const {
        return std::static_pointer_cast<S>(getService(reference));
    }

  private:
    friend class Framework;
    explicit BundleContext(std::shared_ptr<detail::ServiceRegistry> registry)
        : fRegistry(std::move(registry)) {}
    ServiceRegistrationBase registerService(const std::string& interfaceId,
                                            std::shared_ptr<void> service);
    ServiceReferenceBase findReference(const std::string& interfaceId) const;
    std::shared_ptr<void> getService(const ServiceReferenceBase& reference) const;

    std::shared_ptr<detail::ServiceRegistry> fRegistry;
};

class KQ_PLATFORM_API Framework {
  public:
    Framework();
    ~Framework();
    Framework(const Framework&) = delete;
    Framework& operator=(const Framework&) = delete;

    BundleContext GetBundleContext() const;

  private:
    std::shared_ptr<detail::ServiceRegistry> fRegistry;
};

}  // namespace cppmicroservices
