#include <services/system_events/redraw_hooks.hpp>

#include <vector>

#include "services/common/per_machine.hpp"
#include "services/io/text/host_hooks_detail.hpp"

namespace sysq {

// Hooks of one kind, in the order added. Passes run over a snapshot, so a
// hook may add hooks while it runs; those run from the next pass on.
template <class F>
class HookContainer {
  public:
    virtual ~HookContainer() = default;

    void add(const F& hook) {
        if (hook) {
            fHooks.push_back(hook);
        }
    }

    template <class... Args>
    void callAll(Args... args) const {
        const std::vector<F> snapshot = fHooks;
        for (const F& hook : snapshot) {
            hook(args...);
        }
    }

  private:
    std::vector<F> fHooks;
};

class CommitAllDatabaseUpdatesHooks : public HookContainer<std::function<void(bool)>> {};

namespace {

struct LastDrawTimeHolder {
    std::chrono::steady_clock::time_point time{};
};

}  // namespace

void addCommitDatabaseUpdateHook(const std::function<void(bool)>& hook) {
    if (!services::common::hasMachine()) {
        return;
    }
    services::common::perMachine<CommitAllDatabaseUpdatesHooks>().add(hook);
}

std::chrono::steady_clock::time_point getDrawTime() {
    return std::chrono::steady_clock::now();
}

std::chrono::steady_clock::time_point getLastDrawTime() {
    if (!services::common::hasMachine()) {
        return {};
    }
    return services::common::perMachine<LastDrawTimeHolder>().time;
}

}  // namespace sysq

void svWS_CommitDatabaseUpdates(bool flag) {
    if (!services::common::hasMachine()) {
        return;
    }
    services::common::perMachine<sysq::CommitAllDatabaseUpdatesHooks>().callAll(flag);
    services::common::perMachine<sysq::LastDrawTimeHolder>().time =
        std::chrono::steady_clock::now();
}

namespace {

// The command window's wait loops run the commit pass through this.
const bool gCommitInstalled = [] {
    services::io::detail::installCommitDatabaseUpdates(&svWS_CommitDatabaseUpdates);
    return true;
}();

}  // namespace
