/*
 * Keeps the objects that take part in shutdown and runs the shutdown steps over them. The static
 * facade picks a registry by its perVM flag, one for the process or one per machine, and forwards
 * the call. A registry owns its participants through shared pointers, and its steps all go through
 * walk(), which visits a snapshot newest first. One mutex guards the list for short moments and a
 * second, recursive one runs the steps one at a time, so a participant may register or unregister
 * objects from inside a step.
 */
#include <services/state/ShutdownRegistryImpl.hpp>

#include <memory>
#include <mutex>
#include <new>
#include <vector>

#include <foundation/log/diagnostic_logger.hpp>
#include <foundation/log/trace.hpp>
#include <ut/malloc.hpp>

#include "services/common/per_machine.hpp"

// ---- ShutdownObject ------------------------------------------------------------

ShutdownObject::ShutdownObject(const char* name) {
    init_name(name);
}

ShutdownObject::ShutdownObject(const ShutdownObject& other) : fName(other.fName) {}

ShutdownObject::~ShutdownObject() = default;

// The base answers raise no objection: a participant that overrides none of these methods can't
// hold up a shutdown.
bool ShutdownObject::exitState(bool) const {
    return true;
}

bool ShutdownObject::isOkToExit() const {
    return true;
}

bool ShutdownObject::closeAllWindows() const {
    return true;
}

void ShutdownObject::preTerminate() const {}

void ShutdownObject::terminate() const {}

const std::string& ShutdownObject::getName() const {
    return fName;
}

void ShutdownObject::init_name(const std::string& name) {
    fName = name;
}

void ShutdownObject::init_name(const char* name) {
    // Assigning a null pointer to a std::string is undefined, so null becomes the empty name,
    // which registerObject() exempts from its duplicate check.
    fName = name ? name : "";
}

void* ShutdownObject::operator new(std::size_t size) {
    void* block = utMalloc(size);
    if (!block) {
        // An operator new that may throw must not return null, or the constructor would run on a
        // null block.
        throw std::bad_alloc();
    }
    return block;
}

void ShutdownObject::operator delete(void* block) {
    utFree(block);
}

// Releases the storage alone; no destructor runs here.
void ShutdownObject::Dealloc(ShutdownObject* object) {
    utFree(object);
}

// The class's own operator new hides the global placement form, so it has to be declared again for
// placement new to compile.
void* ShutdownObject::operator new(std::size_t, void* where) {
    return where;
}

// Called if a constructor throws during placement new. The storage belongs to whoever supplied it,
// so there is nothing to free.
void ShutdownObject::operator delete(void*, void*) {}

ShutdownObject* ShutdownObject::operator&() {
    return this;
}

const ShutdownObject* ShutdownObject::operator&() const {
    return this;
}

// ---- One registry --------------------------------------------------------------

namespace services::state {

namespace {

const foundation::log::basic_diagnostic_logger& logger() {
    static const foundation::log::basic_diagnostic_logger channel("ovr::ShutdownRegistry");
    return channel;
}

}  // namespace

// Lock order: fListMutex is not held while waiting for fStepMutex, but a participant inside a step
// may take fListMutex. Reversing this could deadlock two threads.
class ShutdownRegistryImpl {
  public:
    ShutdownRegistryImpl() = default;
    ShutdownRegistryImpl(const ShutdownRegistryImpl&) = delete;
    ShutdownRegistryImpl& operator=(const ShutdownRegistryImpl&) = delete;

    // Releases the participants oldest first, outside the list mutex, so
    // that their destructors may come back to the registry.
    virtual ~ShutdownRegistryImpl() {
        std::vector<std::shared_ptr<ShutdownObject>> participants;
        {
            std::lock_guard lock(fListMutex);
            participants.swap(fParticipants);
        }
        // The explicit loop fixes the release order, which the vector's own destructor does not
        // promise.
        for (auto& participant : participants) {
            participant.reset();
        }
    }

    // Returns true once the registry owns the object; on false, for null or a name already taken,
    // it stays with the caller. The check and the insertion share one lock, so two threads can't
    // both register the same name.
    bool registerObject(ShutdownObject* object) {
        if (!object) {
            return false;
        }
        std::lock_guard lock(fListMutex);
        const std::string& name = object->getName();
        if (!name.empty()) {
            for (const auto& participant : fParticipants) {
                if (participant->getName() == name) {
                    return false;
                }
            }
        }
        // Nothing below may fail once the registry owns the object, and a
        // failure before that leaves it with the caller.
        fParticipants.reserve(fParticipants.size() + 1);
        std::unique_ptr<ShutdownObject> held(object);
        std::shared_ptr<ShutdownObject> owned;
        try {
            owned = std::shared_ptr<ShutdownObject>(std::move(held));  // no effect if it throws
        } catch (...) {
            (void)held.release();
            // Without the release above, held would delete the caller's object while the exception
            // leaves.
            throw;
        }
        // The space was reserved above and moving a shared_ptr can't throw, so this can't fail
        // after ownership has passed.
        fParticipants.push_back(std::move(owned));
        return true;
    }

    void unregisterObject(const char* name) {
        if (!name) {
            return;
        }
        std::shared_ptr<ShutdownObject> removed;
        {
            std::lock_guard lock(fListMutex);
            for (auto it = fParticipants.begin(); it != fParticipants.end(); ++it) {
                if ((*it)->getName() == name) {
                    // Moved out so that the last reference isn't dropped under the lock: a
                    // destructor calling back into the registry would block on fListMutex, which
                    // is not recursive.
                    removed = std::move(*it);
                    fParticipants.erase(it);
                    break;
                }
            }
        }
        // `removed` lets go here, with no lock held: the participant is
        // destroyed now, or by the step that still holds it.
    }

    // Stops at the first refusal, so older participants are then not asked. An empty registry
    // agrees to exit.
    bool isOkToExit() {
        bool okToExit = true;
        foundation::log::ScopedReturnValueTrace<bool> trace(logger(), __PRETTY_FUNCTION__,
                                                            "(okToExit)", okToExit);
        walk([&](const ShutdownObject& participant) {
            okToExit = participant.isOkToExit();
            return okToExit;
        });
        return okToExit;
    }

    // A veto does not end the walk: if the second of three participants refuses, the third is
    // still called and the result is false.
    bool exitState(bool flag) {
        bool vetoed = false;
        foundation::log::ScopedReturnValueTrace<bool> trace(logger(), __PRETTY_FUNCTION__,
                                                            "(vetoed)", vetoed);
        walk([&](const ShutdownObject& participant) {
            if (!participant.exitState(flag)) {
                vetoed = true;
            }
            return true;
        });
        return !vetoed;
    }

    bool closeAllWindows(const bool force) {
        foundation::log::ScopedFunctionTrace trace(logger(), __PRETTY_FUNCTION__);
        bool closed = true;
        walk([&](const ShutdownObject& participant) {
            // The participant is called before force is looked at, so its windows are asked to
            // close either way. With force a refusal is ignored and the result stays true.
            if (!participant.closeAllWindows() && !force) {
                closed = false;
                return false;
            }
            return true;
        });
        return closed;
    }

    void preTerminate() {
        foundation::log::ScopedFunctionTrace trace(logger(), __PRETTY_FUNCTION__);
        walk([](const ShutdownObject& participant) {
            participant.preTerminate();
            return true;
        });
    }

    void terminate() {
        foundation::log::ScopedFunctionTrace trace(logger(), __PRETTY_FUNCTION__);
        walk([](const ShutdownObject& participant) {
            participant.terminate();
            return true;
        });
    }

  private:
    // Visits the participants registered when the step was called, newest
    // first, skipping those destroyed meanwhile; `visit` returns false to
    // stop. The step mutex is held for the whole walk, the list mutex only
    // for the snapshot.
    template <class Visit>
    void walk(Visit&& visit) {
        // Weak pointers keep the snapshot from prolonging lives: a participant unregistered before
        // its turn is destroyed then and skipped here.
        std::vector<std::weak_ptr<ShutdownObject>> snapshot;
        {
            std::lock_guard lock(fListMutex);
            snapshot.assign(fParticipants.begin(), fParticipants.end());
        }
        // Taken after the list lock is released, because the step now running may need that lock
        // to finish.
        std::lock_guard step(fStepMutex);
        for (auto it = snapshot.rbegin(); it != snapshot.rend(); ++it) {
            // This strong reference keeps the participant alive through its visit, even if the
            // visit unregisters it.
            const std::shared_ptr<ShutdownObject> participant = it->lock();
            if (!participant) {
                continue;
            }
            KQ_LOG(logger(), foundation::log::event_note) << participant->getName();
            if (!visit(*participant)) {
                break;
            }
        }
    }

    std::vector<std::shared_ptr<ShutdownObject>> fParticipants;  // oldest first
    std::mutex fListMutex;
    // Recursive so that a participant may start another step from within its own on the same
    // thread.
    std::recursive_mutex fStepMutex;
};

namespace {

// The two registries share nothing, so an object must be unregistered with the same perVM value it
// was registered with.
ShutdownRegistryImpl& registryOf(bool perVM) {
    if (perVM) {
        return services::common::perMachine<ShutdownRegistryImpl>();
    }
    // Never destroyed: its participants live until the process ends.
    static ShutdownRegistryImpl* const process = new ShutdownRegistryImpl;
    return *process;
}

}  // namespace
}  // namespace services::state

// ---- The facade ----------------------------------------------------------------

using services::state::registryOf;

void ShutdownRegistry::RegisterObject(ShutdownObject* object, bool perVM) {
    (void)registryOf(perVM).registerObject(object);
}

bool ShutdownRegistry::TryRegisterObject(ShutdownObject* object, bool perVM) {
    return registryOf(perVM).registerObject(object);
}

void ShutdownRegistry::UnregisterObject(const char* name, bool perVM) {
    registryOf(perVM).unregisterObject(name);
}

bool ShutdownRegistry::IsOkToExit(bool perVM) {
    return registryOf(perVM).isOkToExit();
}

bool ShutdownRegistry::ExitState(bool flag, bool perVM) {
    return registryOf(perVM).exitState(flag);
}

bool ShutdownRegistry::CloseAllAppWindows(bool force, bool perVM) {
    return registryOf(perVM).closeAllWindows(force);
}

void ShutdownRegistry::PreTerminateApps(bool perVM) {
    registryOf(perVM).preTerminate();
}

// The registry doesn't record which steps have run, so calling them in the right order is up to
// the caller.
void ShutdownRegistry::TerminateApps(bool perVM) {
    registryOf(perVM).terminate();
}
