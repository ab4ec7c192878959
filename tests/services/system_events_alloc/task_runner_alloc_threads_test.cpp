// A packet's alive check costs no allocation. This program counts the calling
// thread's allocations through a replaced global operator new (and so is a
// program of its own).

#include <services/system_events/TaskRunner.hpp>

#include <functional>
#include <future>
#include <memory>
#include <thread>

#include <gtest/gtest.h>

#include <windows/user32.hpp>

#include "support/counting_new.hpp"

namespace {

using services::system_events::detail::enqueuePacket;
using services::system_events::detail::Packet;
namespace runner = services::system_events::thisthread::friendAccess;

// A packet that hands its alive check out.
class KeepsCheck : public Packet {
  public:
    explicit KeepsCheck(std::function<bool()>& out) : fOut(out) {}
    void execute() override {}
    void setAliveCheck(std::function<bool()> alive) override { fOut = std::move(alive); }

  private:
    std::function<bool()>& fOut;
};

// The check holds its runner by a weak reference small enough for the
// function's own storage: copying it allocates nothing. It answers true
// while that runner runs and false once it stopped.
TEST(TaskRunnerAllocThreads, TheAliveCheckFitsInTheFunctionAndEndsWithItsRunner) {
    std::promise<DWORD> started;
    std::thread loop([&started] {
        runner::startTaskRunner();
        started.set_value(GetCurrentThreadId());
        MSG msg;
        while (GetMessageA(&msg, nullptr, 0, 0)) {
        }
        runner::stopTaskRunner();
    });
    const DWORD id = started.get_future().get();
    std::function<bool()> check;
    enqueuePacket(std::make_unique<KeepsCheck>(check));
    ASSERT_TRUE(check);
    const long long before = testsupport::tAllocations;
    std::function<bool()> copy = check;
    EXPECT_EQ(testsupport::tAllocations, before);
    EXPECT_TRUE(copy());
    PostThreadMessageA(id, WM_QUIT, 0, 0);
    loop.join();
    EXPECT_FALSE(copy());
    EXPECT_FALSE(check());
}

}  // namespace
