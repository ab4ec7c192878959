// The command distributor with its machine's interpreter loop running on a
// thread of its own while other threads hand it requests.

#include <gtest/gtest.h>

#include <stdexcept>
#include <thread>
#include <tuple>
#include <vector>

#include <boost/make_shared.hpp>

#include <ovm/OVM.hpp>
#include <ovutil/cmddistributor/CmdDistributor.hpp>

#include "platform/ovutil/fcmd_interpreter.hpp"

namespace cd = cmddistributor;
using fcmdtest::submit;
using ovutil::cmddistributor::detail::VariadicFEvalType;

TEST(FcmdCmdDistributor, RequestOnTheInterpreterThreadRunsInsideSubmit) {
    fcmdtest::InterpreterThread interpreter;
    interpreter.run([&] {
        bool ran = false;
        // Already on the interpreter thread, so the task runs before submit returns. Were it
        // queued instead, waiting for it here would block the very thread that has to run it.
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
    // Waiting on the reference makes the write to `ranOn` visible before it is read, and keeps the
    // captured local alive while the task uses it.
    submit(interpreter.vm(), [&] { ranOn = std::this_thread::get_id(); })->get();
    EXPECT_EQ(ranOn, interpreterId);
    EXPECT_NE(ranOn, std::this_thread::get_id());
}

TEST(FcmdCmdDistributor, FunctionEvaluationConvertsItsOutputsOnTheInterpreterThread) {
    fcmdtest::InterpreterThread interpreter;
    // Defined before the request is queued, because the interpreter thread may run the request
    // immediately.
    interpreter.vm()->defineFunction("twice", [](int nlhs, const std::vector<const oxArray*>& in) {
        EXPECT_EQ(nlhs, 1);
        std::vector<matrix::array_ptr> out;
        out.push_back(matrix::create(2 * oxGetScalar(in.at(0))));
        return out;
    });
    using Request =
        cd::FEvalCmdRequest<VariadicFEvalType<std::tuple<double>>, VariadicFEvalType<double>>;
    // The tuple supplies the input 21 and the 1 before it asks for one output. The function
    // returns an array holding 42, and the lambda turns that array into the double the future
    // delivers.
    auto request = boost::make_shared<Request>(
        -2, nullptr, nullptr, "twice", 1, std::make_tuple(21.0),
        [](const std::vector<const oxArray*>& out) { return oxGetScalar(out.at(0)); }, "test");
    auto future = cd::queueRequest<double>(*interpreter.vm()->getCmdDistributor(), request, {},
                                           ovm::detail::createID());
    EXPECT_EQ(future.get(), 42.0);

    auto undefined = boost::make_shared<Request>(
        -2, nullptr, nullptr, "nope", 1, std::make_tuple(1.0),
        [](const std::vector<const oxArray*>&) { return 0.0; }, "test");
    // Queueing a call to an unknown function succeeds; the error appears when the future is read,
    // with the function's name in its message.
    auto failing = cd::queueRequest<double>(*interpreter.vm()->getCmdDistributor(), undefined, {},
                                            ovm::detail::createID());
    try {
        failing.get();
        FAIL() << "no error";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "Undefined function 'nope'.");
    }
}
