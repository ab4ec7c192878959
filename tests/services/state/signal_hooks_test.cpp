// The first-crack signal handler slot and the signal set-up slot.

#include <gtest/gtest.h>

#include <services/state/signals.hpp>

namespace {

// Checks two replaceable hooks: a signal handler that is run with a code and two pointers, and a
// set-up function that takes no arguments. Registering returns what was in the slot before, so a
// caller can chain to it or put it back. The handler used here is a plain function with no
// captures, so it leaves its arguments in these globals for the test to compare.
int gCode = 0;
void* gFirst = nullptr;
void* gSecond = nullptr;

int seven(int code, void* first, void* second) {
    gCode = code;
    gFirst = first;
    gSecond = second;
    return 7;
}

}  // namespace

TEST(SignalHooks, FirstRegistrationReturnsANoOpHandler) {
    EXPECT_EQ(svRunFirstCrackSignalHandler(11, nullptr, nullptr), 0);
    const svFirstCrackSignalHandler previous = svRegisterFirstCrackSignalHandler(&seven);
    ASSERT_NE(previous, nullptr);
    EXPECT_EQ(previous(11, nullptr, nullptr), 0);
    int a = 0;
    int b = 0;
    EXPECT_EQ(svRunFirstCrackSignalHandler(11, &a, &b), 7);
    EXPECT_EQ(gCode, 11);
    EXPECT_EQ(gFirst, &a);
    EXPECT_EQ(gSecond, &b);
    // Registering null hands back the old handler and returns the slot to doing nothing, so the
    // next run gives 0.
    EXPECT_EQ(svRegisterFirstCrackSignalHandler(nullptr), &seven);
    EXPECT_EQ(svRunFirstCrackSignalHandler(11, &a, &b), 0);
}

TEST(SignalHooks, SigInitRunsOnlyTheLatestFunction) {
    svSigInit();  // nothing registered: nothing happens
    int first = 0;
    int second = 0;
    EXPECT_TRUE(svRegisterSigInitFcn([&] { ++first; }).empty());
    const boost::function<void()> returned = svRegisterSigInitFcn([&] { ++second; });
    ASSERT_FALSE(returned.empty());
    svSigInit();
    EXPECT_EQ(first, 0);
    EXPECT_EQ(second, 1);
    // The replaced function is still callable through the returned object, though svSigInit no
    // longer runs it.
    returned();
    EXPECT_EQ(first, 1);
    // An empty function clears the slot, so the following svSigInit leaves the count at 1.
    EXPECT_FALSE(svRegisterSigInitFcn(boost::function<void()>()).empty());
    svSigInit();
    EXPECT_EQ(second, 1);
}
