// The command distributor: inline runs on the interpreter thread, the queue
// for other threads, outcomes through the promise delegates.

#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <stdexcept>
#include <thread>

#include <boost/make_shared.hpp>

#include <foundation/usm/Detail.hpp>
#include <ovm/OVM.hpp>
#include <ovutil/cmddistributor/CmdDistributor.hpp>

#include "platform/ovutil/fcmd_interpreter.hpp"
#include "support/vm.hpp"

namespace cd = cmddistributor;
using fcmdtest::submit;
using fcmdtest::taskRequest;

namespace {

// Turns the outcome of `f` into a number: the status of a RuntimeException, or -1 when `f` returns
// normally. Exceptions of other types pass through to the test.
template <class F>
int runtimeStatusOf(F&& f) {
    try {
        f();
    } catch (const cd::RuntimeException& e) {
        return e.getStatus();
    }
    return -1;
}

}  // namespace

TEST(FcmdCmdDistributor, MachineContextWithoutInterpreterRegistrationQueuesUntilTheLoopRuns) {
    // This thread has the machine's context but is not the interpreter thread.
    testsupport::ActiveVm context;
    auto vm = ovm::Factory::getCurrentLocalOVM();
    auto distributor = vm->getCmdDistributor();
    EXPECT_FALSE(distributor->isInterpreterThread());
    int runs = 0;
    auto reference = submit(vm, [&] { ++runs; });
    // submit has returned without running the task, because this thread is not registered as the
    // interpreter thread.
    EXPECT_EQ(runs, 0);
    EXPECT_EQ(distributor->pendingCount(), 1u);
    // A zero timeout makes this a poll; it answers true because a request is already queued.
    EXPECT_TRUE(distributor->waitForRequests(std::chrono::milliseconds(0)));
    // Runs the queued task on the calling thread and returns how many requests it handled, here 1.
    // The second call below finds the queue empty and returns 0.
    EXPECT_EQ(distributor->processRequests(), 1u);
    EXPECT_EQ(runs, 1);
    EXPECT_TRUE(reference->isDone());
    EXPECT_EQ(distributor->processRequests(), 0u);
}

TEST(FcmdRunOptions, DequeueChoiceAndLabelTravelWithTheOptions) {
    const cmddistributor::RunOptions plain;
    EXPECT_EQ(plain.getWhenToDequeue(), 0);
    EXPECT_EQ(plain.getLabel(), u"");
    cmddistributor::RunOptions chosen(1, u"orvane.commandwindow");
    // The copy has to come before the move, since `chosen` may no longer hold its label
    // afterwards.
    const cmddistributor::RunOptions copy = chosen;
    const cmddistributor::RunOptions moved = std::move(chosen);
    for (const cmddistributor::RunOptions* o : {&copy, &moved}) {
        EXPECT_EQ(o->getWhenToDequeue(), 1);
        EXPECT_EQ(o->getLabel(), u"orvane.commandwindow");
    }
}

TEST(FcmdCmdDistributor, QueueingRefusesNullRequestsAndRequestsWithoutPacket) {
    testsupport::ActiveVm context;
    auto& distributor = *ovm::Factory::getCurrentLocalOVM()->getCmdDistributor();
    try {
        cd::queueRequest<void>(distributor, nullptr, {}, {});
        FAIL() << "no error";
    } catch (const std::invalid_argument& e) {
        EXPECT_STREQ(e.what(), "request cannot be null.");
    }
    // The request itself exists but its last argument, the packet to run, is null, so it passes
    // the first check and fails the second one with a different message.
    auto empty = boost::make_shared<cd::CmdRequest>(-2, nullptr, nullptr, nullptr);
    try {
        cd::queueRequest<void>(distributor, empty, {}, {});
        FAIL() << "no error";
    } catch (const std::invalid_argument& e) {
        EXPECT_STREQ(e.what(), "request must contain an IIP.");
    }
    // Both refusals came before anything was put in the queue.
    EXPECT_EQ(distributor.pendingCount(), 0u);
}

TEST(FcmdCmdDistributor, ReleasedTrackingOfAnUnsubmittedRequestBreaksItsPromise) {
    testsupport::ActiveVm context;
    auto distributor = ovm::Factory::getCurrentLocalOVM()->getCmdDistributor();
    auto typed = std::make_unique<cd::PromiseDelegateT<void>>();
    // The future has to be taken through the typed pointer, which is null after the move into the
    // base pointer that registerRequest takes.
    std::future<void> future = typed->getFuture();
    std::unique_ptr<cd::PromiseDelegate> delegate = std::move(typed);
    bool ran = false;
    {
        // Registering does not queue the request. When `tracking` goes out of scope unsubmitted,
        // the promise is destroyed without a value, and the waiting future gets a broken promise
        // error instead of blocking forever.
        auto tracking =
            distributor->registerRequest(taskRequest([&] { ran = true; }), delegate, {}, {}, {});
        EXPECT_FALSE(delegate);  // the distributor took it
    }
    EXPECT_THROW(future.get(), std::future_error);
    EXPECT_EQ(distributor->processRequests(), 0u);
    EXPECT_FALSE(ran);
}

TEST(FcmdCmdDistributor, EndedMachineFailsQueuedAndNewRequests) {
    auto context = foundation::usm::VmContext::create();
    std::shared_ptr<ovm::OVM> vm;
    std::shared_ptr<ovm::detail::CmdDistributorTaskReference> queued;
    {
        foundation::usm::ScopedContext active(context);
        vm = ovm::Factory::getCurrentLocalOVM();
        // This thread is not the interpreter thread, so the task stays in the queue and is still
        // waiting there when the machine ends.
        queued = submit(vm, [] { ADD_FAILURE() << "ran after the machine ended"; });
    }
    context.reset();  // the machine ends with its context
    EXPECT_TRUE(vm->getCmdDistributor()->isClosed());
    // The request left in the queue is failed with status 1, so whoever waits on its reference is
    // woken.
    EXPECT_EQ(runtimeStatusOf([&] { queued->get(); }), 1);

    // Handing a task to the ended machine: it has no distributor any more.
    auto late = submit(vm, [] { ADD_FAILURE() << "ran on an ended machine"; });
    // submitTask does not throw for the ended machine; the error is kept in the reference and
    // comes out of get, with status 2 where the closed queue gives 1.
    try {
        late->get();
        FAIL() << "no error";
    } catch (const cd::RuntimeException& e) {
        EXPECT_EQ(e.getStatus(), 2);
        EXPECT_STREQ(e.what(), "No CmdDistributor available");
    }
    // Straight to the closed distributor: refused as ended.
    EXPECT_EQ(
        runtimeStatusOf([&] {
            cd::queueRequest<void>(*vm->getCmdDistributor(), taskRequest([] {}), {}, {}).get();
        }),
        1);
}

TEST(FcmdCmdDistributor, DelegateDeliversOnlyTheFirstOutcome) {
    cd::PromiseDelegateT<void> delegate;
    auto future = delegate.getFuture();
    delegate.complete(std::make_unique<cd::IIPResult>(cd::IDType{7}));
    // The outcome is already set, so this failure is dropped. Passing it on to the promise would
    // throw, because a promise can be satisfied just once.
    delegate.fail(std::make_exception_ptr(std::runtime_error("late")));
    EXPECT_NO_THROW(future.get());
}

TEST(FcmdCmdDistributor, DelegateWithoutAValueToConvertFails) {
    cd::PromiseDelegateT<int> delegate;
    auto future = delegate.getFuture();
    // The result carries an identifier but no value. That is enough for the void delegate above,
    // while a delegate for int has nothing to convert and fails its future.
    delegate.complete(std::make_unique<cd::IIPResult>(cd::IDType{1}));
    EXPECT_THROW(future.get(), std::runtime_error);
}
