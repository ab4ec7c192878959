/*
 * Finds, stores and destroys type-erased objects by numeric id, in two stores per virtual machine
 * context and one for the process. A call picks its store from the scope and, except for the
 * process scope, from the context current on the calling thread; find and erase treat a missing
 * context as nothing stored, while storing throws. Each store locks itself but runs the
 * destructors of stored objects after unlocking, because they may call back into it. Ids are
 * numbered separately for each scope.
 */
#include <foundation/usm/Detail.hpp>

#include <atomic>
#include <list>
#include <mutex>
#include <typeindex>
#include <unordered_map>

#include <foundation/core/except/Exception.hpp>

namespace foundation::usm {

// Defined out of line so that the vtables and type information of the exceptions are emitted in
// this library.
TypeError::~TypeError() = default;
DoesNotExistTypeError::~DoesNotExistTypeError() = default;
NoActiveContextTypeError::~NoActiveContextTypeError() = default;

namespace {

// The objects of one scope instance, destroyed newest first.
class Store {
  public:
    ~Store() { clear(); }

    // The lock covers only the lookup. The pointer stays valid while other entries come and go,
    // since list nodes do not move, but not past the erasure of its own entry.
    Holder* find(std::uint64_t id) {
        std::lock_guard lock(fMutex);
        auto it = fIndex.find(id);
        return it == fIndex.end() ? nullptr : &it->second->second;
    }

    Holder& findOrInsert(std::uint64_t id, Holder&& offered) {
        std::lock_guard lock(fMutex);
        auto it = fIndex.find(id);
        if (it != fIndex.end()) {
            return it->second->second;
        }
        fEntries.emplace_back(id, std::move(offered));
        auto entry = std::prev(fEntries.end());
        fIndex.emplace(id, entry);
        return entry->second;
    }

    Holder& insert(std::uint64_t id, Holder&& offered) {
        // The deleter is a function pointer, so an empty holder must be given one; it is never
        // called on null, and the move below replaces it.
        Holder old(nullptr, [](void*) {});
        Holder* stored = nullptr;
        {
            std::lock_guard lock(fMutex);
            auto it = fIndex.find(id);
            if (it != fIndex.end()) {
                // Moved out first: assigning over it would run the old destructor under the mutex,
                // which is not recursive. The new object keeps the old place in the order: with A
                // then B stored, replacing A still destroys B first.
                old = std::move(it->second->second);
                it->second->second = std::move(offered);
                stored = &it->second->second;
            } else {
                fEntries.emplace_back(id, std::move(offered));
                auto entry = std::prev(fEntries.end());
                fIndex.emplace(id, entry);
                stored = &entry->second;
            }
        }
        return *stored;  // `old` is destroyed outside the lock
    }

    bool erase(std::uint64_t id) {
        Holder victim(nullptr, [](void*) {});
        {
            std::lock_guard lock(fMutex);
            auto it = fIndex.find(id);
            if (it == fIndex.end()) {
                return false;
            }
            // Taken out before the node goes, so the object dies on return, after the lock is
            // released.
            victim = std::move(it->second->second);
            fEntries.erase(it->second);
            fIndex.erase(it);
        }
        return true;
    }

    // Destroys the objects one at a time, newest first, outside the lock, so
    // a destructor may still use the store.
    void clear() {
        for (;;) {
            Holder victim(nullptr, [](void*) {});
            {
                std::lock_guard lock(fMutex);
                if (fEntries.empty()) {
                    return;
                }
                auto last = std::prev(fEntries.end());
                victim = std::move(last->second);
                // The index entry goes first because its key is read from the list node.
                fIndex.erase(last->first);
                fEntries.erase(last);
            }
        }
    }

  private:
    using Entries = std::list<std::pair<std::uint64_t, Holder>>;
    std::mutex fMutex;
    Entries fEntries;
    std::unordered_map<std::uint64_t, Entries::iterator> fIndex;
};

// Initial-exec: read on every store call; the library is loaded with the program.
thread_local std::shared_ptr<VmContext> tCurrent __attribute__((tls_model("initial-exec")));

Store& processStore() {
    // Never destroyed: process objects outlive every other static.
    static Store* store = new Store;
    return *store;
}

struct IdRegistry {
    std::mutex mutex;
    std::unordered_map<std::type_index, std::uint64_t> ids;
    std::uint64_t next = 1;
};

template <class Scope>
IdRegistry& idRegistry() {
    static IdRegistry* registry = new IdRegistry;
    return *registry;
}

// Counts up from 1: a first context gets 1, and clearing it gives it 2. Relaxed order is enough,
// as only uniqueness matters here.
std::uint64_t nextSerial() {
    static std::atomic<std::uint64_t> serial{0};
    return serial.fetch_add(1, std::memory_order_relaxed) + 1;
}

}  // namespace

struct VmContext::Impl {
    Store ovm;
    Store workspace;  // ids of the two scopes are apart, so they need stores of their own
};

VmContext::VmContext() : fImpl(std::make_unique<Impl>()), fSerial(nextSerial()) {}
VmContext::~VmContext() {
    clearStores();
}
std::shared_ptr<VmContext> VmContext::create() {
    return std::shared_ptr<VmContext>(new VmContext);
}
void VmContext::clear() {
    clearStores();
}
void VmContext::clearStores() {
    // Renewed first, so that a cache keyed by the old serial already misses while the destructors
    // run. Workspace objects go before those of the machine.
    fSerial.store(nextSerial(), std::memory_order_release);
    fImpl->workspace.clear();
    fImpl->ovm.clear();
}

namespace detail {
constinit thread_local VmContext* tCurrentContext __attribute__((tls_model("initial-exec"))) =
    nullptr;
}  // namespace detail

std::shared_ptr<VmContext> currentContext() {
    return tCurrent;
}

std::shared_ptr<VmContext> setCurrentContext(std::shared_ptr<VmContext> context) {
    // Moving out leaves the slot empty, so the assignment below destroys no context; the previous
    // one lives on in the returned pointer.
    std::shared_ptr<VmContext> previous = std::move(tCurrent);
    tCurrent = std::move(context);
    // The plain pointer must change together with the owning one, or inline readers would see
    // another context than the store calls.
    detail::tCurrentContext = tCurrent.get();
    return previous;
}

ScopedContext::ScopedContext(std::shared_ptr<VmContext> context)
    : fPrevious(setCurrentContext(std::move(context))) {}
ScopedContext::~ScopedContext() {
    setCurrentContext(std::move(fPrevious));
}

namespace {

// Null means no context on this thread. A scope other than Process and Workspace falls through to
// the machine's own store.
template <class Scope>
Store* activeStore() {
    if constexpr (std::is_same_v<Scope, scope::Process>) {
        return &processStore();
    } else if constexpr (std::is_same_v<Scope, scope::Workspace>) {
        return tCurrent ? &tCurrent->impl().workspace : nullptr;
    } else {
        return tCurrent ? &tCurrent->impl().ovm : nullptr;
    }
}

template <class Scope>
Store& requireStore() {
    Store* store = activeStore<Scope>();
    if (!store) {
        throw NoActiveContextTypeError("no virtual machine context is active on this thread");
    }
    return *store;
}

}  // namespace

template <class Scope>
std::uint64_t Detail<Scope>::getNextID(const std::type_info& type) {
    IdRegistry& registry = idRegistry<Scope>();
    std::lock_guard lock(registry.mutex);
    // The number is used up only when the type is new: the first type gets 1, the second 2, and
    // asking for the first again gives 1 and leaves the next at 3.
    auto [it, inserted] = registry.ids.try_emplace(std::type_index(type), registry.next);
    if (inserted) {
        ++registry.next;
    }
    return it->second;
}

template <class Scope>
Holder* Detail<Scope>::find(std::uint64_t id, const std::type_info&) {
    Store* store = activeStore<Scope>();
    return store ? store->find(id) : nullptr;
}

template <class Scope>
Holder& Detail<Scope>::findOrInsert(std::uint64_t id, const std::type_info&, Holder&& offered) {
    return requireStore<Scope>().findOrInsert(id, std::move(offered));
}

template <class Scope>
Holder& Detail<Scope>::insert(std::uint64_t id, const std::type_info&, Holder&& offered) {
    return requireStore<Scope>().insert(id, std::move(offered));
}

template <class Scope>
bool Detail<Scope>::erase(std::uint64_t id, const std::type_info&) {
    Store* store = activeStore<Scope>();
    return store ? store->erase(id) : false;
}

template <class Scope>
Holder& Detail<Scope>::findOrFail(std::uint64_t id, const std::type_info& type) {
    Store* store = activeStore<Scope>();
    Holder* holder = store ? store->find(id) : nullptr;
    if (!holder) {
        // Reached for a missing context as well as a missing object; the dereference below relies
        // on this call not returning.
        fl::diag::terminate("required singleton is not stored", __FILE__, __LINE__, type.name());
    }
    return *holder;
}

template <class Scope>
Holder& Detail<Scope>::findOrThrow(std::uint64_t id, const std::type_info& type) {
    Holder* holder = requireStore<Scope>().find(id);
    if (!holder) {
        throw DoesNotExistTypeError(std::string("no object of type ") + type.name() + " is stored");
    }
    return *holder;
}

template <class Scope>
bool Detail<Scope>::isRequiredContextActive() {
    return activeStore<Scope>() != nullptr;
}

// The members are defined only in this source, so a scope needs an instantiation here to link.
template class Detail<scope::Ovm>;
template class Detail<scope::Workspace>;
template class Detail<scope::Process>;

}  // namespace foundation::usm
