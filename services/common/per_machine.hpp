#pragma once

// The one way the library keeps state per language virtual machine (or per
// workspace, or per process) in the scoped singleton store. Every area uses
// these instead of calling the store itself.
//
//   perMachine<T>()            the machine's T, made on first use
//   perMachine<T>(make)        the same, made by `make()` (returns T*)
//   findPerMachine<T>()        the machine's T if one was made, else null
//   existingPerMachine<T>()    the machine's T that must have been made
//   hasMachine()               whether a machine is active on this thread
//   currentMachine()           the machine active on this thread, or null
//   perMachineCached<T>()      perMachine<T> for hot paths: one pointer
//                              compare per call once this thread has found it
//                              (perMachineCached<T>(currentMachine()) where the
//                              caller has read the machine already)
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

// The store's DoesNotExistTypeError when no T was made, its
// NoActiveContextTypeError without a machine.
template <class T, class Scope = MachineScope>
T& existingPerMachine() {
    using Store = foundation::usm::Detail<Scope>;
    static const std::uint64_t id = Store::getNextID(typeid(T));
    return *static_cast<T*>(Store::findOrThrow(id, typeid(T)).get());
}

template <class Scope = MachineScope>
bool hasMachine() noexcept {
    return foundation::usm::Detail<Scope>::isRequiredContextActive();
}

using Machine = foundation::usm::VmContext;

// Identifies the machine (for objects that must tell whether they belong to
// the calling thread's machine); never dereferenced by callers.
inline Machine* currentMachine() noexcept {
    return foundation::usm::currentContextPtr();
}

namespace detail {
template <class T>
struct CachedObject {
    std::uint64_t serial = 0;
    T* object = nullptr;
};
// Initial-exec: the library is loaded with the program, and a hot path
// should not pay for a general TLS lookup.
template <class T>
inline thread_local CachedObject<T> tCached __attribute__((tls_model("initial-exec")));
}  // namespace detail

// The thread remembers the object with the serial of the machine it was
// found in; a serial is never reused (clearing a machine renews it), so a
// remembered pointer is never stale. `machine` is currentMachine(), for a
// caller that has read it already.
template <class T, class Make>
T& perMachineCached(Machine* machine, Make&& make) {
    detail::CachedObject<T>& cache = detail::tCached<T>;
    if (machine && cache.object && cache.serial == machine->serial()) {
        return *cache.object;
    }
    T& object = perMachine<T>(std::forward<Make>(make));
    if (machine) {
        cache = detail::CachedObject<T>{machine->serial(), &object};
    }
    return object;
}

template <class T>
T& perMachineCached(Machine* machine) {
    return perMachineCached<T>(machine, [] { return new T(); });
}

template <class T, class Make>
T& perMachineCached(Make&& make) {
    return perMachineCached<T>(currentMachine(), std::forward<Make>(make));
}

template <class T>
T& perMachineCached() {
    return perMachineCached<T>(currentMachine());
}

}  // namespace services::common
