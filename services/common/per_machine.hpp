#pragma once

// The one way the library keeps state per language virtual machine (or per
// workspace, or per process) in the scoped singleton store. Every area uses
// these instead of calling the store itself.
//
//   perMachine<T>()            the machine's T, made on first use
//   perMachine<T>(make)        the same, made by `make()` (returns T*)
//   findPerMachine<T>()        the machine's T if one was made, else null
//   hasMachine()               whether a machine is active on this thread
//   perMachineCached<T>()      perMachine<T> for hot paths: one pointer
//                              compare per call once this thread has found it
//
// With no machine active, perMachine throws the store's
// NoActiveContextTypeError; queries that answer a default then test
// hasMachine() first (or use findPerMachine). In a race to make the object,
// the first stored wins and the other is destroyed.

#include <cstdint>
#include <typeinfo>
#include <utility>

#include <foundation/usm/Detail.hpp>

namespace services::common {

using MachineScope = foundation::usm::scope::Ovm;
using WorkspaceScope = foundation::usm::scope::Workspace;
using ProcessScope = foundation::usm::scope::Process;

template <class T, class Scope = MachineScope, class Make>
T& perMachine(Make&& make) {
    return foundation::usm::getOrCreate<T, Scope>(std::forward<Make>(make));
}

template <class T, class Scope = MachineScope>
T& perMachine() {
    return foundation::usm::getOrCreate<T, Scope>();
}

template <class T, class Scope = MachineScope>
T* findPerMachine() noexcept {
    using Store = foundation::usm::Detail<Scope>;
    static const std::uint64_t id = Store::getNextID(typeid(T));
    foundation::usm::Holder* holder = Store::find(id, typeid(T));
    return holder ? static_cast<T*>(holder->get()) : nullptr;
}

template <class Scope = MachineScope>
bool hasMachine() noexcept {
    return foundation::usm::Detail<Scope>::isRequiredContextActive();
}

// The thread remembers the object with the serial of the machine it was
// found in; a serial is never reused (clearing a machine renews it), so a
// remembered pointer is never stale.
template <class T, class Make>
T& perMachineCached(Make&& make) {
    struct Cache {
        std::uint64_t serial = 0;
        T* object = nullptr;
    };
    static thread_local Cache cache __attribute__((tls_model("initial-exec")));
    foundation::usm::VmContext* context = foundation::usm::currentContextPtr();
    if (context && cache.object && cache.serial == context->serial()) {
        return *cache.object;
    }
    T& object = perMachine<T>(std::forward<Make>(make));
    if (context) {
        cache = Cache{context->serial(), &object};
    }
    return object;
}

template <class T>
T& perMachineCached() {
    return perMachineCached<T>([] { return new T(); });
}

}  // namespace services::common
