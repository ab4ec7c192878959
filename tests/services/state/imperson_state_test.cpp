// The runtime hook, the status words and the impersonation guards.

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include <services/state/impersonation.hpp>

#include "support/vm.hpp"

using services::state::ImpersonationGuard;
using services::state::ImpersonationState;
using services::state::RevertImpersonationGuard;
using services::state::svRunWithImpersonation;
using services::state::svSetImpersonator;
using testsupport::ActiveVm;

namespace {

// The two answers differ by one, so a mixed-up forwarding would show: Runtime(10) gives 10 for the
// code block status and 11 for the input requester.
struct Runtime : svOVRuntime {
    explicit Runtime(int n) : n(n) {}
    int GetCodeBlockStatus() override { return n; }
    int GetInputRequester() override { return n + 1; }
    int n;
};

// Records "start"/"revert" calls under its name; may be told to fail.
struct Recorder : ovutil::cmddistributor::Impersonable {
    // The log is held by reference, so it must outlive the recorder. Several recorders can share
    // one log, which puts their calls in a single order.
    Recorder(std::string name, std::vector<std::string>& log) : name(std::move(name)), log(log) {}
    void impersonate() override {
        // The entry is written before the throw, so a failed start still leaves its mark in the
        // log.
        log.push_back(name + ":start");
        if (failStart) {
            throw std::runtime_error("start failed");
        }
    }
    void revert() override {
        log.push_back(name + ":revert");
        if (failRevert) {
            throw std::runtime_error("revert failed");
        }
    }
    std::string name;
    std::vector<std::string>& log;
    bool failStart = false;
    bool failRevert = false;
};

using Log = std::vector<std::string>;

}  // namespace

// The order of steps matters, because the installed runtime stays for the rest of the process: the
// zero answers can be checked only before the first real install.
TEST(RuntimeInstance, DefaultAnswersZeroAndFirstInstallWins) {
    EXPECT_EQ(svGetCodeBlockStatus(), 0);
    EXPECT_EQ(svGetInputRequester(), 0);
    // A null install does not use up the first-install slot, since &a is still accepted
    // afterwards.
    svSetRuntimeInstance(nullptr);
    EXPECT_EQ(svGetCodeBlockStatus(), 0);
    // Static storage keeps the objects alive after the test body, as the hook goes on holding a
    // pointer to one of them.
    static Runtime a(10);
    static Runtime b(20);
    svSetRuntimeInstance(&a);
    svSetRuntimeInstance(&b);
    EXPECT_EQ(svGetCodeBlockStatus(), 10);
    EXPECT_EQ(svGetInputRequester(), 11);
    EXPECT_EQ(svOVRuntime().GetActiveStreamID(), 0);
}

TEST(StatusWords, GraphicsBitsAndProfiler) {
    EXPECT_EQ(svGetVZStatus(), 64);
    // Of 0xFF the low three bits stay, which is 7, and the fixed 64 is added: 71. Clearing 2 then
    // gives 69.
    svSetVZStatus(0xFF);
    EXPECT_EQ(svGetVZStatus(), 71);
    svClearVZStatus(2);
    EXPECT_EQ(svGetVZStatus(), 69);
    // Clearing with all bits set still leaves 64, so that bit is out of reach for the clear call.
    svClearVZStatus(~0);
    EXPECT_EQ(svGetVZStatus(), 64);
    svSetVZStatus(64 | 8);  // only bits 0 to 2 are kept
    EXPECT_EQ(svGetVZStatus(), 64);
    EXPECT_FALSE(svGetProfilerStatus());
    svSetProfilerStatus(true);
    EXPECT_TRUE(svGetProfilerStatus());
}

TEST(Impersonation, WithoutStateGuardsOnlyRunTheScope) {
    int runs = 0;
    svRunWithImpersonation([&] { ++runs; });  // no machine at all
    ActiveVm vm;
    { ImpersonationGuard guard; }
    { RevertImpersonationGuard guard; }
    svRunWithImpersonation([&] { ++runs; });
    EXPECT_EQ(runs, 2);
    EXPECT_TRUE(services::state::testonly::isImpersonation(nullptr));
    // An empty function is not skipped: calling it raises the standard library's own error.
    EXPECT_THROW(svRunWithImpersonation(nullptr), std::bad_function_call);
}

// The six log entries come in order from the outer start, the inner start, the inner revert, the
// revert guard's beginning, its end, and the outer revert.
TEST(Impersonation, NestedGuardsAndRevertGuard) {
    ActiveVm vm;
    Log log;
    auto impersonator = std::make_shared<Recorder>("a", log);
    auto state = std::make_shared<ImpersonationState>(false, impersonator);
    svSetImpersonator(state);
    EXPECT_TRUE(log.empty());  // installed inactive: nothing started
    EXPECT_TRUE(services::state::testonly::isImpersonation(impersonator));
    EXPECT_FALSE(services::state::testonly::isImpersonation(nullptr));
    {
        ImpersonationGuard outer;
        EXPECT_TRUE(state->impersonating);
        { ImpersonationGuard inner; }
        // The flag is a plain bool and not a nesting count, so the outer guard is still open while
        // the flag already reads false.
        EXPECT_FALSE(state->impersonating);  // the inner end cleared it
        {
            // Set by hand, so that the revert guard begins with an impersonation in force.
            state->impersonating = true;
            RevertImpersonationGuard suspended;
            // The guard has called revert by now, yet the flag still reads true. It does not tell
            // whether the impersonation is suspended.
            EXPECT_TRUE(state->impersonating);
        }
    }
    EXPECT_FALSE(state->impersonating);
    EXPECT_EQ(log, (Log{"a:start", "a:start", "a:revert", "a:revert", "a:start", "a:revert"}));
}

TEST(Impersonation, RunWithImpersonationRevertsWhenTheFunctionThrows) {
    ActiveVm vm;
    Log log;
    auto state = std::make_shared<ImpersonationState>(false, std::make_shared<Recorder>("a", log));
    svSetImpersonator(state);
    EXPECT_THROW(svRunWithImpersonation([&] {
                     // This entry lands between start and revert, which shows that the function
                     // ran inside the impersonation.
                     log.push_back("fn");
                     throw std::logic_error("fn failed");
                 }),
                 std::logic_error);
    EXPECT_FALSE(state->impersonating);
    EXPECT_EQ(log, (Log{"a:start", "fn", "a:revert"}));
}

TEST(Impersonation, ImpersonatorFailures) {
    ActiveVm vm;
    Log log;
    auto impersonator = std::make_shared<Recorder>("a", log);
    auto state = std::make_shared<ImpersonationState>(false, impersonator);
    svSetImpersonator(state);
    impersonator->failStart = true;
    // The throw comes from the constructor, so no guard exists and no destructor will run. The
    // flag must therefore be false already when the error leaves.
    EXPECT_THROW(ImpersonationGuard(), std::runtime_error);
    EXPECT_FALSE(state->impersonating);
    impersonator->failStart = false;
    impersonator->failRevert = true;
    // Here the start succeeds and the error comes out of the guard's destructor. That destructor
    // must be allowed to throw, or the program would terminate.
    EXPECT_THROW({ ImpersonationGuard guard; }, std::runtime_error);
    // While fn's own exception is on its way out, a failing revert does not
    // replace it.
    EXPECT_THROW(svRunWithImpersonation([] { throw std::logic_error("fn"); }), std::logic_error);
}

TEST(Impersonation, SetImpersonatorMovesAnImpersonationInForce) {
    Log log;
    auto first = std::make_shared<ImpersonationState>(true, std::make_shared<Recorder>("a", log));
    svSetImpersonator(first);  // no machine: nothing is installed
    EXPECT_TRUE(log.empty());
    ActiveVm vm;
    EXPECT_FALSE(services::state::testonly::isImpersonation(first->impersonator));
    // The state was built with its flag set, so installing it on a machine starts its impersonator
    // at once.
    svSetImpersonator(first);
    EXPECT_EQ(log, Log{"a:start"});
    svSetImpersonator(first);  // already installed: nothing
    EXPECT_EQ(log, Log{"a:start"});
    auto second = std::make_shared<ImpersonationState>(true, std::make_shared<Recorder>("b", log));
    // The old impersonator is reverted before the new one starts, so the two are not in force
    // together.
    svSetImpersonator(second);
    EXPECT_EQ(log, (Log{"a:start", "a:revert", "b:start"}));
    EXPECT_TRUE(second->impersonating);
    // Installing null reverts the current impersonator and leaves the machine without one.
    svSetImpersonator(nullptr);
    EXPECT_EQ(log, (Log{"a:start", "a:revert", "b:start", "b:revert"}));
    EXPECT_TRUE(services::state::testonly::isImpersonation(nullptr));
}

TEST(Impersonation, StateMembers) {
    Log log;
    ImpersonationState empty;
    EXPECT_FALSE(empty.impersonating);
    // A state without an impersonator matches null, just as the free function does when no state
    // is installed.
    EXPECT_TRUE(empty.isImpersonation(nullptr));
    empty.impersonate();  // no impersonator: nothing to call
    auto r = std::make_shared<Recorder>("r", log);
    empty.setImpersonator(r);
    EXPECT_TRUE(empty.isImpersonation(r));
    empty.impersonate();
    empty.revert();
    EXPECT_FALSE(empty.impersonating);
    EXPECT_EQ(log, (Log{"r:start", "r:revert"}));
}
