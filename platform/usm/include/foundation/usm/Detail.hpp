#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <stdexcept>
#include <typeinfo>

#include <platform/api.hpp>

// The scoped singleton store: at most one object per type and scope, per
// language virtual machine (Ovm, Workspace) or per process (Process).
namespace foundation::usm {

namespace scope {
struct KQ_PLATFORM_API Ovm;  // the virtual machine whose context is active on the calling thread
struct KQ_PLATFORM_API Workspace;  // that machine's workspace (one per machine here)
struct KQ_PLATFORM_API Process;    // the process
}  // namespace scope

// An object handed to the store: an owning pointer and the function that destroys it.
using Holder = std::unique_ptr<void, void (*)(void*)>;

template <class T>
Holder makeHolder(T* object) {
    return Holder(object, [](void* p) { delete static_cast<T*>(p); });
}

class KQ_PLATFORM_API TypeError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
    ~TypeError() override;
};
class KQ_PLATFORM_API DoesNotExistTypeError : public TypeError {
  public:
    using TypeError::TypeError;
    ~DoesNotExistTypeError() override;
};
class KQ_PLATFORM_API NoActiveContextTypeError : public TypeError {
  public:
    using TypeError::TypeError;
    ~NoActiveContextTypeError() override;
};

template <class Scope>
class KQ_PLATFORM_API Detail {
  public:
    // The slot id of a type in this scope; the same type always gets the same id.
    static std::uint64_t getNextID(const std::type_info& type);
    // The stored holder, or null. Null too when the scope has no active context.
    static Holder* find(std::uint64_t id, const std::type_info& type);
    // Stores the offered object unless one is stored; returns the stored holder.
    // A refused object stays in `offered` for the caller to destroy.
    static Holder& findOrInsert(std::uint64_t id, const std::type_info& type, Holder&& offered);
    // Stores the object, replacing (and destroying) one stored before.
    static Holder& insert(std::uint64_t id, const std::type_info& type, Holder&& offered);
    // Destroys the stored object through its deleter; true when one was stored.
    static bool erase(std::uint64_t id, const std::type_info& type);
    // The holder of an object that must exist: a missing one ends the process.
    static Holder& findOrFail(std::uint64_t id, const std::type_info& type);
    // The holder; DoesNotExistTypeError when nothing is stored,
    // NoActiveContextTypeError when the scope has no active context.
    static Holder& findOrThrow(std::uint64_t id, const std::type_info& type);
    // Whether the scope has a context on the calling thread (always true for Process).
    static bool isRequiredContextActive();
};

extern template class Detail<scope::Ovm>;
extern template class Detail<scope::Workspace>;
extern template class Detail<scope::Process>;

// Typed get-or-create: the stored T of the scope, created with `make` on first use.
template <class T, class Scope, class Make>
T& getOrCreate(Make&& make) {
    static const std::uint64_t id = Detail<Scope>::getNextID(typeid(T));
    if (Holder* h = Detail<Scope>::find(id, typeid(T))) {
        return *static_cast<T*>(h->get());
    }
    Holder offered = makeHolder<T>(make());
    Holder& stored = Detail<Scope>::findOrInsert(id, typeid(T), std::move(offered));
    return *static_cast<T*>(stored.get());
}

template <class T, class Scope>
T& getOrCreate() {
    return getOrCreate<T, Scope>([] { return new T(); });
}

// One language virtual machine's store. Tests and hosts create one, make it
// current on a thread, and destroy it; its objects are destroyed with it
// (newest first) through their deleters.
class KQ_PLATFORM_API VmContext {
  public:
    static std::shared_ptr<VmContext> create();
    ~VmContext();
    VmContext(const VmContext&) = delete;
    VmContext& operator=(const VmContext&) = delete;

    // Destroys every stored object now; the context stays usable.
    void clear();

    // Unique among all contexts of the process and renewed by clear(), so a
    // caller may cache what it found in this context under this number.
    // Inline: asked on every line of output.
    std::uint64_t serial() const noexcept { return fSerial.load(std::memory_order_acquire); }

    struct Impl;
    Impl& impl() { return *fImpl; }

  private:
    VmContext();
    // Renews the serial, then destroys the stored objects.
    void clearStores();

    std::unique_ptr<Impl> fImpl;
    std::atomic<std::uint64_t> fSerial;
};

namespace detail {
// The context active on the calling thread as a plain pointer, kept beside
// the owning one, so that a lookup on every line of output reads it inline.
// Initial-exec: the library is loaded with the program.
extern KQ_PLATFORM_API constinit thread_local VmContext* tCurrentContext
    __attribute__((tls_model("initial-exec")));
}  // namespace detail

// The context active on the calling thread, or null.
KQ_PLATFORM_API std::shared_ptr<VmContext> currentContext();
// The same without touching the reference count.
inline VmContext* currentContextPtr() noexcept {
    return detail::tCurrentContext;
}
// Makes `context` (may be null) active on the calling thread; returns the previous one.
KQ_PLATFORM_API std::shared_ptr<VmContext> setCurrentContext(std::shared_ptr<VmContext> context);

// Makes a context active on this thread for a scope and restores the previous one.
class KQ_PLATFORM_API ScopedContext {
  public:
    explicit ScopedContext(std::shared_ptr<VmContext> context);
    ~ScopedContext();
    ScopedContext(const ScopedContext&) = delete;
    ScopedContext& operator=(const ScopedContext&) = delete;

  private:
    std::shared_ptr<VmContext> fPrevious;
};

}  // namespace foundation::usm
