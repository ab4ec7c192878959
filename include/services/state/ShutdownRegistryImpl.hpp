#pragma once

// The shutdown protocol. When the environment is about to end, the host
// takes every registered participant through the steps it chooses (is it OK
// to exit, exit state, close all windows, pre-terminate, terminate). There is
// one registry per language virtual machine (perVM true) and one for the
// process (perVM false); every step asks the participants of one registry,
// newest first. Steps may come from any thread; two steps on one registry
// run one after the other. Registering and unregistering never wait for a
// running step, so a participant may do either from its own operations.
// With perVM true and no machine current on the thread, every operation
// raises the store's foundation::usm::NoActiveContextTypeError.

#include <cstddef>
#include <string>

#include <services/export.hpp>

// A named participant. Participants live on the platform utility library's
// heap (utMalloc/utFree): make them with new, hand them to the registry,
// and never construct them in other storage.
class SERVICES_API ShutdownObject {
  public:
    // A null name gives the empty name.
    explicit ShutdownObject(const char* name);
    virtual ~ShutdownObject();

    // Told the host's exit state; false vetoes. Default: true.
    virtual bool exitState(bool flag) const;
    // False refuses the exit. Default: true.
    virtual bool isOkToExit() const;
    // False reports that the windows could not be closed. Default: true.
    virtual bool closeAllWindows() const;
    // Default: nothing.
    virtual void preTerminate() const;
    // Default: nothing.
    virtual void terminate() const;

    const std::string& getName() const;

    // std::bad_alloc when utMalloc has no memory.
    static void* operator new(std::size_t size);
    static void operator delete(void* block);
    // Gives the participant's memory back without running its destructor.
    static void Dealloc(ShutdownObject* object);

  private:
    ShutdownObject(const ShutdownObject& other);
    static void* operator new(std::size_t size, void* where);
    static void operator delete(void* block, void* where);
    ShutdownObject* operator&();
    const ShutdownObject* operator&() const;

    void init_name(const std::string& name);
    void init_name(const char* name);

    std::string fName;
};

class SERVICES_API ShutdownRegistry {
  public:
    // Adds a participant made with new. When it is added the registry owns
    // it; when it is not (a participant of the same non-empty name, compared
    // exactly, is registered already, or the object is null) it stays the
    // caller's, which this form does not tell: prefer TryRegisterObject.
    static void RegisterObject(ShutdownObject* object, bool perVM);
    // The same; true when the registry took the object (and owns it from
    // now on), false when the caller keeps it and must delete it.
    [[nodiscard]] static bool TryRegisterObject(ShutdownObject* object, bool perVM);
    // Removes the oldest participant of exactly that name and destroys it,
    // once no running step holds it any more. An unknown (or null) name
    // changes nothing.
    static void UnregisterObject(const char* name, bool perVM);

    // Stops at the first participant that refuses; true when none did.
    static bool IsOkToExit(bool perVM);
    // Asks every participant; true when none vetoed.
    static bool ExitState(bool flag, bool perVM);
    // Without force, stops at the first participant that fails and answers
    // false; with force, asks every participant and answers true.
    static bool CloseAllAppWindows(bool force, bool perVM);
    static void PreTerminateApps(bool perVM);
    static void TerminateApps(bool perVM);

    // No state: assignments do nothing.
    ShutdownRegistry& operator=(const ShutdownRegistry&) { return *this; }
    ShutdownRegistry& operator=(ShutdownRegistry&&) noexcept { return *this; }
};
