// The signal hooks of the host.

#include <services/state/signals.hpp>

#include <atomic>

namespace {

std::atomic<svFirstCrackSignalHandler> gFirstCrack{nullptr};

boost::function<void()>& sigInitSlot() {
    static boost::function<void()>* const slot = new boost::function<void()>();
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
    boost::function<void()> previous = sigInitSlot();
    sigInitSlot() = std::move(function);
    return previous;
}

void svSigInit() {
    // A copy: the function may register another while it runs.
    const boost::function<void()> function = sigInitSlot();
    if (function) {
        function();
    }
}
