// The runtime identifier of the current virtual machine.

#include <gtest/gtest.h>

#include <foundation/usm/Detail.hpp>
#include <ovutil/contextmgr/ContextRegistry.hpp>

#include "support/vm.hpp"

using ovutil::contextmgr::BlessedOvrID;
using ovutil::contextmgr::ContextRegistry;
using ovutil::contextmgr::OvrID;

TEST(ContextRegistryTest, BlessedWithoutMachineOrUntilSet) {
    EXPECT_EQ(ContextRegistry::getOvrID(), BlessedOvrID);
    // Reading falls back to BlessedOvrID without a machine, while setting has nowhere to store the
    // value and throws.
    EXPECT_THROW(ContextRegistry::setOvrID(OvrID{5}), foundation::usm::NoActiveContextTypeError);
    testsupport::ActiveVm vm;
    EXPECT_EQ(ContextRegistry::getOvrID(), BlessedOvrID);
    ContextRegistry::setOvrID(OvrID{5});
    EXPECT_EQ(ContextRegistry::getOvrID(), OvrID{5});
    {
        testsupport::ActiveVm other;
        // The inner machine is current here and has no identifier of its own yet. The outer
        // machine's 5 is hidden, not lost, and shows again after this scope.
        EXPECT_EQ(ContextRegistry::getOvrID(), BlessedOvrID);
    }
    EXPECT_EQ(ContextRegistry::getOvrID(), OvrID{5});
}
