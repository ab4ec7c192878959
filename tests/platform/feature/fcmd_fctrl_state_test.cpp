// Control state and change callbacks of the platform switches.

#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include <boost/signals2/connection.hpp>

#include <foundation/feature/Feature.hpp>
#include <foundation/feature/IFeature.hpp>

#include "support/vm.hpp"

namespace ff = foundation::feature;

TEST(FcmdFeatureControl, GuardSwitchOfUnknownNamesIsDefinedOff) {
    // The test defines nothing itself, so this switch must already exist when the lookup is made.
    auto guard = ff::management::getFeature("FCtrlBuiltinUnknownFeatureNameError");
    ASSERT_TRUE(guard);
    EXPECT_EQ(guard->getScope(), ff::FeatureScope::Process);
    EXPECT_EQ(guard->get(), 0);
    EXPECT_FALSE(guard->isReadOnly());
}

TEST(FcmdFeatureControl, ControlStateIsOffUntilSet) {
    ff::management::defineFeature("fcmdStateSwitch", 0);
    auto f = ff::management::getFeature("fcmdStateSwitch");
    EXPECT_EQ(f->getFCtrlState(), "Off");
    EXPECT_TRUE(ff::management::setFCtrlState("fcmdStateSwitch", "On"));
    EXPECT_EQ(f->getFCtrlState(), "On");
    // A newly fetched handle reports "On" too, so the state belongs to the switch and not to the
    // handle.
    EXPECT_EQ(ff::management::getFeature("fcmdStateSwitch")->getFCtrlState(), "On");
    // Setting the state of an undefined name returns false and does not create the switch.
    EXPECT_FALSE(ff::management::setFCtrlState("fcmdNoSuchSwitch", "On"));
    // A handle whose switch is not defined has no state.
    static ff::Feature<0> unbound("fcmdNeverDefined");
    EXPECT_EQ(unbound.getFCtrlState(), "");
}

TEST(FcmdFeatureControl, CallbacksRunAfterEverySetUntilDisconnected) {
    ff::management::defineFeature("fcmdWatched", 0);
    auto watched = ff::management::getFeature("fcmdWatched");
    std::vector<int> seen;
    const ff::IFeature* setter = nullptr;
    // The callback writes to local variables, so it must be disconnected before they go out of
    // scope. This plain connection does not do that by itself; the test calls disconnect below.
    boost::signals2::connection first = watched->addCallback([&](const ff::IFeature& f) {
        seen.push_back(f.get());  // the new value is visible
        setter = &f;
    });
    // The scoped connection disconnects when it is destroyed, which happens before the vector
    // declared above it goes away.
    boost::signals2::scoped_connection second(
        watched->addCallback([&](const ff::IFeature&) { seen.push_back(-1); }));

    auto other = ff::management::getFeature("fcmdWatched");  // any handle's set counts
    other->setImpl(5, "test");
    // The callbacks run in the order they were added: the first records 5, the second -1.
    EXPECT_EQ(seen, (std::vector<int>{5, -1}));
    // The callback receives the handle that made the change, not the one it was added through.
    EXPECT_EQ(setter, other.get());

    other->setImpl(5, "test");  // also when the value stays
    // Two callbacks over two sets make four entries, so setting 5 again still notifies.
    EXPECT_EQ(seen.size(), 4u);

    first.disconnect();
    seen.clear();
    watched->setImpl(6, "test");
    // Only the second callback is left, so -1 is recorded and the new value 6 is not.
    EXPECT_EQ(seen, (std::vector<int>{-1}));
}

TEST(FcmdFeatureControl, PerMachineSetsCallBackWithTheMachinesValue) {
    ff::management::defineFeature("fcmdWatchedVm", 0, ff::FeatureScope::Ovm);
    auto f = ff::management::getFeature("fcmdWatchedVm");
    // The start value differs from both the default 0 and the 9 set later, so a callback that
    // never ran would show.
    int seen = -1;
    boost::signals2::scoped_connection c(
        f->addCallback([&](const ff::IFeature& changed) { seen = changed.get(); }));
    // The machine must be active before the set, because the switch has per-machine scope. The
    // callback reads the value while it is still active.
    testsupport::ActiveVm vm;
    f->setImpl(9, "test");
    EXPECT_EQ(seen, 9);
}

TEST(FcmdFeatureControl, CallbackOfAnUndefinedSwitchNeverRuns) {
    static ff::Feature<0> unbound("fcmdLaterDefined");
    bool called = false;
    boost::signals2::connection c =
        unbound.addCallback([&](const ff::IFeature&) { called = true; });
    // With no switch behind the handle there is nothing to attach to, so the returned connection
    // is already disconnected. Defining the switch later does not revive it, which the set below
    // confirms.
    EXPECT_FALSE(c.connected());
    ff::management::defineFeature("fcmdLaterDefined", 0);
    ff::management::getFeature("fcmdLaterDefined")->setImpl(1, "test");
    EXPECT_FALSE(called);
}
