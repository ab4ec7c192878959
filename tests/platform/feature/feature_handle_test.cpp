/*
 * Checks that a static ff::Feature handle, built from a switch's name, gives the value held by the
 * switch that ff::management::getFeature finds under that name. The tests set a value on the found
 * switch and read it through the handle, on the same thread and on others. A per-machine value is
 * seen only with its own ActiveVm, while a per-process value is seen by other threads too. The
 * checks for 0 hold only while nothing in the process has set the switch.
 */
#include <foundation/feature/Feature.hpp>

#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include <foundation/feature/IFeature.hpp>

#include "support/vm.hpp"

namespace ff = foundation::feature;

TEST(FeatureHandle, PlatformSwitchesOfTheCommandWindowAreDefined) {
    struct Case {
        const char* name;
        ff::FeatureScope scope;
    };
    for (const Case& c : {Case{"js_singlekeypress", ff::FeatureScope::Ovm},
                          Case{"js_singlekeypress_DOT", ff::FeatureScope::Ovm},
                          Case{"webui", ff::FeatureScope::Process}}) {
        SCOPED_TRACE(c.name);
        auto f = ff::management::getFeature(c.name);
        // An ASSERT, because the lines below dereference f.
        ASSERT_TRUE(f);
        EXPECT_EQ(f->getScope(), c.scope);
        EXPECT_EQ(f->get(), 0);
        EXPECT_FALSE(f->isReadOnly());
    }
}

TEST(FeatureHandle, PerMachineHandleReadsTheCallingMachinesValue) {
    static ff::Feature<1> handle("js_singlekeypress");
    EXPECT_EQ(handle.kind(), 1);
    EXPECT_EQ(handle.getName(), "js_singlekeypress");
    testsupport::ActiveVm vm1;
    auto direct = ff::management::getFeature("js_singlekeypress");
    direct->setImpl(3, "test");
    EXPECT_EQ(handle.get(), 3);
    EXPECT_TRUE(static_cast<bool>(handle));
    std::thread other([&] {
        testsupport::ActiveVm vm2;  // its own copy, still the default
        EXPECT_EQ(handle.get(), 0);
        EXPECT_FALSE(static_cast<bool>(handle));
    });
    other.join();
    // Reads through the handle count as reads of the switch.
    const auto before = direct->getReadCount();
    // The value is dropped; only the step in the read count matters.
    handle.get();
    EXPECT_EQ(direct->getReadCount(), before + 1);
}

TEST(FeatureHandle, PerProcessHandleAndUndefinedSwitches) {
    static ff::Feature<0> webui("webui");
    EXPECT_EQ(webui.kind(), 0);
    EXPECT_FALSE(static_cast<bool>(webui));
    ff::management::getFeature("webui")->setImpl(1, "test");
    EXPECT_TRUE(static_cast<bool>(webui));
    // No ActiveVm here: a per-process value can be read on a thread without a machine.
    std::thread other([&] { EXPECT_EQ(webui.get(), 1); });
    other.join();

    // A handle whose switch is not defined reads 0 until it is defined.
    static ff::Feature<0> later("definedLaterForTheHandleTest");
    EXPECT_EQ(later.get(), 0);
    // The 9 is dropped, not kept for later: once the switch is defined with 5, the handle reads 5.
    later.setImpl(9, "ignored");
    EXPECT_EQ(later.getName(), "definedLaterForTheHandleTest");
    EXPECT_EQ(later.getReadCount(), 0u);
    ff::management::defineFeature("definedLaterForTheHandleTest", 5);
    EXPECT_EQ(later.get(), 5);
}

TEST(FeatureHandle, FirstUsesOnManyThreadsAgree) {
    // Not read before the threads start, so the first reads can run at the same time.
    static ff::Feature<0> handle("webui");
    ff::management::getFeature("webui")->setImpl(2, "test");
    std::vector<std::thread> threads;
    std::vector<int> seen(8, -1);
    for (int i = 0; i < 8; ++i) {
        // Each thread writes its own element, so no lock is needed; i is copied because the loop
        // goes on changing it.
        threads.emplace_back([&, i] { seen[i] = handle.get(); });
    }
    for (auto& t : threads) {
        t.join();
    }
    EXPECT_EQ(seen, std::vector<int>(8, 2));
}
