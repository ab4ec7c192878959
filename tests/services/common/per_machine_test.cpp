// The per-machine accessor over the scoped store: found or made, found only,
// must exist, the machine tests, and the cached form across machines.

#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "services/common/per_machine.hpp"
#include "support/vm.hpp"

namespace {

namespace pm = services::common;
namespace usm = foundation::usm;

struct Counter {
    int value = 0;
};
// Without a default constructor, this type can be made only through a maker.
struct Named {
    explicit Named(std::string n) : name(std::move(n)) {}
    std::string name;
};
// Made only through the cached form, so the tests of the plain accessor never fill its slot.
struct Hot {
    int value = 0;
};

TEST(PerMachine, MadeOnFirstUseThenFound) {
    testsupport::ActiveVm vm;
    // Looking must not create: the object appears only with the perMachine call below.
    EXPECT_EQ(pm::findPerMachine<Counter>(), nullptr);
    Counter& counter = pm::perMachine<Counter>();
    counter.value = 5;
    EXPECT_EQ(&pm::perMachine<Counter>(), &counter);
    EXPECT_EQ(pm::findPerMachine<Counter>(), &counter);
    EXPECT_EQ(&pm::existingPerMachine<Counter>(), &counter);

    // A maker runs only when nothing is stored.
    Named& named = pm::perMachine<Named>([] { return new Named("first"); });
    EXPECT_EQ(named.name, "first");
    // The same address and the unchanged name show that the second maker's object did not replace
    // the first.
    EXPECT_EQ(&pm::perMachine<Named>([] { return new Named("second"); }), &named);
    EXPECT_EQ(named.name, "first");
}

TEST(PerMachine, MachinesAndScopesAreApart) {
    testsupport::ActiveVm one;
    Counter& inOne = pm::perMachine<Counter>();
    // One type in two scopes of the same machine has two slots, hence two objects.
    Counter& inWorkspace = pm::perMachine<Counter, pm::WorkspaceScope>();
    EXPECT_NE(&inOne, &inWorkspace);
    {
        // The inner machine becomes the current one until the brace closes, after which the outer
        // one must be current again with its object intact.
        testsupport::ActiveVm two;
        EXPECT_EQ(pm::findPerMachine<Counter>(), nullptr);
        EXPECT_NE(&pm::perMachine<Counter>(), &inOne);
        EXPECT_EQ(pm::currentMachine(), two.context().get());
    }
    EXPECT_EQ(pm::findPerMachine<Counter>(), &inOne);
    EXPECT_EQ(pm::currentMachine(), one.context().get());
}

TEST(PerMachine, WithoutAMachine) {
    // Everything up to the ActiveVm below depends on no machine being active on this thread.
    ASSERT_EQ(pm::currentMachine(), nullptr);
    EXPECT_FALSE(pm::hasMachine());
    EXPECT_FALSE(pm::hasMachine<pm::WorkspaceScope>());
    EXPECT_TRUE(pm::hasMachine<pm::ProcessScope>());
    // Looking without a machine answers null, while making or requiring an object throws.
    EXPECT_EQ(pm::findPerMachine<Counter>(), nullptr);
    EXPECT_THROW(pm::perMachine<Counter>(), usm::NoActiveContextTypeError);
    EXPECT_THROW(pm::existingPerMachine<Counter>(), usm::NoActiveContextTypeError);
    EXPECT_THROW(pm::perMachineCached<Hot>(), usm::NoActiveContextTypeError);
    // The process scope needs none.
    Counter& process = pm::perMachine<Counter, pm::ProcessScope>();
    EXPECT_EQ((pm::findPerMachine<Counter, pm::ProcessScope>()), &process);

    testsupport::ActiveVm vm;
    EXPECT_TRUE(pm::hasMachine());
    // A machine is active now, so the error changes from no context to no object. The Counter made
    // in the process scope does not stand in for the missing one.
    EXPECT_THROW(pm::existingPerMachine<Counter>(), usm::DoesNotExistTypeError);
}

// The cached form answers what perMachine answers: after a switch of
// machines, after a clear of the machine, and for a machine made at the
// address of a destroyed one.
TEST(PerMachine, CachedFormFollowsTheMachine) {
    auto first = usm::VmContext::create();
    Hot* inFirst = nullptr;
    {
        usm::ScopedContext active(first);
        inFirst = &pm::perMachineCached<Hot>();
        EXPECT_EQ(&pm::perMachineCached<Hot>(), inFirst);
        EXPECT_EQ(&pm::perMachineCached<Hot>(pm::currentMachine()), inFirst);
        EXPECT_EQ(pm::findPerMachine<Hot>(), inFirst);
    }
    {
        testsupport::ActiveVm second;
        Hot& inSecond = pm::perMachineCached<Hot>();
        // The first machine is still alive here, so equal addresses could only mean that its
        // object was handed out for the wrong machine.
        EXPECT_NE(&inSecond, inFirst);
        EXPECT_EQ(pm::findPerMachine<Hot>(), &inSecond);
    }
    {
        usm::ScopedContext active(first);
        // The second machine is gone, so an answer still cached from it would be a dangling
        // pointer.
        EXPECT_EQ(&pm::perMachineCached<Hot>(), inFirst);
        inFirst->value = 7;
        // Clearing destroys the object while its machine stays active, so inFirst must not be used
        // after this. The 7 written before tells the old object from the renewed one, whose value
        // is 0, even if both get the same address.
        first->clear();
        Hot& renewed = pm::perMachineCached<Hot>();
        EXPECT_EQ(renewed.value, 0);
        EXPECT_EQ(pm::findPerMachine<Hot>(), &renewed);
    }
    // Dropping this reference lets the machine go, so that a later one may be allocated at its
    // address. Each round leaves a 9 behind, and a stale cached answer would likely show it
    // instead of 0.
    first.reset();
    for (int i = 0; i < 3; ++i) {
        testsupport::ActiveVm fresh;
        Hot& hot = pm::perMachineCached<Hot>();
        EXPECT_EQ(hot.value, 0);
        hot.value = 9;
        EXPECT_EQ(pm::findPerMachine<Hot>(), &hot);
    }
}

}  // namespace
