// The signal hooks of the host.

#include <services/state/signals.hpp>

#include <atomic>
#include <mutex>

namespace {

std::atomic<svFirstCrackSignalHandler> gFirstCrack{nullptr};

// The set-up function and its guard: registering and running may happen on
// different threads.
struct SigInitSlot {
    std::mutex guard;
    boost::function<void()> function;
};

SigInitSlot& sigInitSlot() {
    static SigInitSlot* const slot = new SigInitSlot;
    return *slot;
}

int noOpHandler(int, void*, void*) {
    return 0;
}

}  // namespace

svFirstCrackSignalHandler svRegisterFirstCrackSignalHandler(svFirstCrackSignalHandler handler) {
    const svFirstCrackSignalHandler previous = gFirstCrack.exchange(handler);
    return previous != nullptr ? previous : &noOpHandler;
}

int svRunFirstCrackSignalHandler(int code, void* first, void* second) {
    const svFirstCrackSignalHandler handler = gFirstCrack.load();
    return handler != nullptr ? handler(code, first, second) : 0;
}

boost::function<void()> svRegisterSigInitFcn(boost::function<void()> function) {
    SigInitSlot& slot = sigInitSlot();
    std::lock_guard lock(slot.guard);
    slot.function.swap(function);
    return function;  // what was stored before
}

void svSigInit() {
    // A copy, run without the guard: the function may register another.
    boost::function<void()> function;
    {
        SigInitSlot& slot = sigInitSlot();
        std::lock_guard lock(slot.guard);
        function = slot.function;
    }
    if (function) {
        function();
    }
}
