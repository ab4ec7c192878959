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
using ovutil::cmddistributor::detail::VariadicFEvalType;

namespace {

boost::shared_ptr<cd::FcnCmdRequest<void>> taskRequest(std::function<void()> task) {
    return boost::make_shared<cd::FcnCmdRequest<void>>(
        -2, nullptr, nullptr, std::make_unique<cd::PackagedTaskIIP>(std::move(task), "test"));
}

// Runs `task` through the machine's distributor; the reference of the task.
std::shared_ptr<ovm::detail::CmdDistributorTaskReference> submit(
    const std::shared_ptr<ovm::OVM>& vm, std::function<void()> task) {
    return ovm::detail::submitTask(ovm::detail::getCmdDistributorAndSinks(vm),
                                   taskRequest(std::move(task)), {}, ovm::detail::createID());
}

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

TEST(FcmdCmdDistributor, RequestOnTheInterpreterThreadRunsInsideSubmit) {
    fcmdtest::InterpreterThread interpreter;
    interpreter.run([&] {
        bool ran = false;
        auto reference = submit(interpreter.vm(), [&] { ran = true; });
        EXPECT_TRUE(ran);
        EXPECT_TRUE(reference->isDone());
        EXPECT_EQ(interpreter.vm()->getCmdDistributor()->pendingCount(), 0u);
    });
}

TEST(FcmdCmdDistributor, RequestFromAnotherThreadRunsOnTheInterpreterThread) {
    fcmdtest::InterpreterThread interpreter;
    const std::thread::id interpreterId =
        interpreter.run([] { return std::this_thread::get_id(); });
    std::thread::id ranOn;
    submit(interpreter.vm(), [&] { ranOn = std::this_thread::get_id(); })->get();
    EXPECT_EQ(ranOn, interpreterId);
    EXPECT_NE(ranOn, std::this_thread::get_id());
}

TEST(FcmdCmdDistributor, MachineContextWithoutInterpreterRegistrationQueuesUntilTheLoopRuns) {
    // This thread has the machine's context but is not the interpreter thread.
    testsupport::ActiveVm context;
    auto vm = ovm::Factory::getCurrentLocalOVM();
    auto distributor = vm->getCmdDistributor();
    EXPECT_FALSE(distributor->isInterpreterThread());
    int runs = 0;
    auto reference = submit(vm, [&] { ++runs; });
    EXPECT_EQ(runs, 0);
    EXPECT_EQ(distributor->pendingCount(), 1u);
    EXPECT_TRUE(distributor->waitForRequests(std::chrono::milliseconds(0)));
    EXPECT_EQ(distributor->processRequests(), 1u);
    EXPECT_EQ(runs, 1);
    EXPECT_TRUE(reference->isDone());
    EXPECT_EQ(distributor->processRequests(), 0u);
}

TEST(FcmdCmdDistributor, FunctionEvaluationConvertsItsOutputsOnTheInterpreterThread) {
    fcmdtest::InterpreterThread interpreter;
    interpreter.vm()->defineFunction("twice", [](int nlhs, const std::vector<const oxArray*>& in) {
        EXPECT_EQ(nlhs, 1);
        std::vector<matrix::array_ptr> out;
        out.push_back(matrix::create(2 * oxGetScalar(in.at(0))));
        return out;
    });
    using Request =
        cd::FEvalCmdRequest<VariadicFEvalType<std::tuple<double>>, VariadicFEvalType<double>>;
    auto request = boost::make_shared<Request>(
        -2, nullptr, nullptr, "twice", 1, std::make_tuple(21.0),
        [](const std::vector<const oxArray*>& out) { return oxGetScalar(out.at(0)); }, "test");
    auto future = cd::queueRequest<double>(*interpreter.vm()->getCmdDistributor(), request, {},
                                           ovm::detail::createID());
    EXPECT_EQ(future.get(), 42.0);

    auto undefined = boost::make_shared<Request>(
        -2, nullptr, nullptr, "nope", 1, std::make_tuple(1.0),
        [](const std::vector<const oxArray*>&) { return 0.0; }, "test");
    auto failing = cd::queueRequest<double>(*interpreter.vm()->getCmdDistributor(), undefined, {},
                                            ovm::detail::createID());
    try {
        failing.get();
        FAIL() << "no error";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "Undefined function 'nope'.");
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
    auto empty = boost::make_shared<cd::CmdRequest>(-2, nullptr, nullptr, nullptr);
    try {
        cd::queueRequest<void>(distributor, empty, {}, {});
        FAIL() << "no error";
    } catch (const std::invalid_argument& e) {
        EXPECT_STREQ(e.what(), "request must contain an IIP.");
    }
    EXPECT_EQ(distributor.pendingCount(), 0u);
}

TEST(FcmdCmdDistributor, ReleasedTrackingOfAnUnsubmittedRequestBreaksItsPromise) {
    testsupport::ActiveVm context;
    auto distributor = ovm::Factory::getCurrentLocalOVM()->getCmdDistributor();
    auto typed = std::make_unique<cd::PromiseDelegateT<void>>();
    std::future<void> future = typed->getFuture();
    std::unique_ptr<cd::PromiseDelegate> delegate = std::move(typed);
    bool ran = false;
    {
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
        queued = submit(vm, [] { ADD_FAILURE() << "ran after the machine ended"; });
    }
    context.reset();  // the machine ends with its context
    EXPECT_TRUE(vm->getCmdDistributor()->isClosed());
    EXPECT_EQ(runtimeStatusOf([&] { queued->get(); }), 1);

    // Handing a task to the ended machine: it has no distributor any more.
    auto late = submit(vm, [] { ADD_FAILURE() << "ran on an ended machine"; });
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
    delegate.fail(std::make_exception_ptr(std::runtime_error("late")));
    EXPECT_NO_THROW(future.get());
}

TEST(FcmdCmdDistributor, DelegateWithoutAValueToConvertFails) {
    cd::PromiseDelegateT<int> delegate;
    auto future = delegate.getFuture();
    delegate.complete(std::make_unique<cd::IIPResult>(cd::IDType{1}));
    EXPECT_THROW(future.get(), std::runtime_error);
}
