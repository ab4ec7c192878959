// Capability names, sets and the client's store.

#include <gtest/gtest.h>

#include <stdexcept>
#include <vector>

#include <capabilities/Capability.hpp>
#include <ovutil/capabilities_api/management.hpp>

using capabilities::Capability;
using capabilities::CapabilityList;

namespace {

// Copies the sequence into a vector, in the order the list yields it and without sorting, so that
// one comparison checks the members, their order and the absence of repeats.
std::vector<Capability> enabled(const CapabilityList& list) {
    std::vector<Capability> out;
    for (Capability c : list.getEnabledCapabilitySequence()) {
        out.push_back(c);
    }
    return out;
}

}  // namespace

TEST(CapabilityNames, RoundTripEveryCapability) {
    // The cast visits 0 to kCapabilityCount - 1, so each number in that range needs a name that
    // fromString maps back to the same value.
    for (int i = 0; i < capabilities::kCapabilityCount; ++i) {
        const auto c = static_cast<Capability>(i);
        EXPECT_EQ(capabilities::fromString(capabilities::toString(c)), c);
    }
    EXPECT_EQ(capabilities::toString(Capability::LocalClient), "LocalClient");
}

TEST(CapabilityNames, UnknownOrMiscasedNamesAreRefused) {
    EXPECT_THROW(capabilities::fromString("localclient"), std::invalid_argument);
    EXPECT_THROW(capabilities::fromString(""), std::invalid_argument);
    // 200 must stay outside the enumeration, so kCapabilityCount may not grow past it.
    EXPECT_THROW(capabilities::toString(static_cast<Capability>(200)), std::invalid_argument);
}

TEST(CapabilityListTest, SequenceIsInEnumerationOrderWithoutRepeats) {
    CapabilityList list;
    EXPECT_TRUE(list.empty());
    EXPECT_TRUE(enabled(list).empty());
    // Added out of order and with Debugging twice; the four insertions must come out as three
    // entries in enumeration order.
    list |= Capability::Debugging;
    list |= Capability::InteractiveCommandLine;
    list |= Capability::WebWindows;
    list |= Capability::Debugging;
    EXPECT_EQ(enabled(list),
              (std::vector<Capability>{Capability::InteractiveCommandLine, Capability::WebWindows,
                                       Capability::Debugging}));
    EXPECT_TRUE(list.contains(Capability::WebWindows));
    EXPECT_FALSE(list.contains(Capability::LocalClient));
}

TEST(CapabilityListTest, OutOfRangeValueIsRefusedAndChangesNothing) {
    CapabilityList list;
    list |= Capability::LocalClient;
    // kCapabilityCount is the first value past the end, so this probes the exact boundary of the
    // check.
    EXPECT_THROW(list |= static_cast<Capability>(capabilities::kCapabilityCount),
                 std::invalid_argument);
    EXPECT_EQ(enabled(list), std::vector<Capability>{Capability::LocalClient});
}

TEST(ClientCapabilityStore, ExchangesTheStoredSet) {
    using ovutil::capabilities_api::management::fetchAndStoreClientCapabilities;
    CapabilityList first;
    first |= Capability::ModalDialogs;
    // The store outlives the call, so this holds only if nothing in the process has stored a
    // non-empty set before. The three calls return the empty set, then first, then second, and the
    // last one leaves the store empty again.
    EXPECT_TRUE(fetchAndStoreClientCapabilities(first).empty());
    CapabilityList second;
    second |= Capability::Hyperlinks;
    EXPECT_EQ(fetchAndStoreClientCapabilities(second), first);
    EXPECT_EQ(fetchAndStoreClientCapabilities(CapabilityList()), second);
}
