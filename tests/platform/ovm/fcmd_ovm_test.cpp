// The machine of a context: its identity, the "dbstack" function and the
// invocation of function handles.

#include <gtest/gtest.h>

#include <stdexcept>

#include <foundation/usm/Detail.hpp>
#include <ovm/OVM.hpp>

#include "support/vm.hpp"

namespace {

std::u16string fieldText(const oxArray* s, std::size_t i, const char* field) {
    return matrix::get_ustring(oxGetField(s, i, field));
}

// Asks for one output and hands its ownership to the caller. The EXPECT does not stop the helper
// on a wrong size; with no output at all, `at` throws instead of reading past the end.
matrix::array_ptr callDbstack(ovm::OVM& vm, std::vector<const oxArray*> inputs) {
    auto out = vm.feval("dbstack", 1, inputs);
    EXPECT_EQ(out.size(), 1u);
    return std::move(out.at(0));
}

}  // namespace

TEST(FcmdOvm, OneMachinePerContextAndNoneWithout) {
    // No context is active on this thread yet, and the answer is null rather than an exception.
    EXPECT_EQ(ovm::Factory::getCurrentLocalOVM(), nullptr);
    auto first = foundation::usm::VmContext::create();
    auto second = foundation::usm::VmContext::create();
    std::shared_ptr<ovm::OVM> a;
    {
        foundation::usm::ScopedContext active(first);
        a = ovm::Factory::getCurrentLocalOVM();
        ASSERT_TRUE(a);
        EXPECT_EQ(ovm::Factory::getCurrentLocalOVM(), a);
        EXPECT_EQ(a->context(), first.get());
    }
    {
        foundation::usm::ScopedContext active(second);
        // `a` still owns the first machine, so the second one cannot reuse its address and the
        // comparison tells the two apart.
        EXPECT_NE(ovm::Factory::getCurrentLocalOVM(), a);
    }
    EXPECT_NE(ovm::detail::createID(), ovm::detail::createID());
    EXPECT_NE(ovm::detail::createID().value, 0u);
}

TEST(FcmdOvm, DbstackListsTheSuppliedFrames) {
    testsupport::ActiveVm context;
    auto vm = ovm::Factory::getCurrentLocalOVM();

    auto empty = callDbstack(*vm, {});
    EXPECT_TRUE(oxIsStruct(empty.get()));
    // With no call stack supplied the result is still a struct array, just one with zero elements.
    EXPECT_EQ(oxGetNumberOfElements(empty.get()), 0u);

    vm->setCallStack({{u"C:\\w\\g.q", u"g", 3}, {u"/home/u/f.q", u"f", 10}});
    auto option = matrix::create(std::string_view("-completenames"));
    auto complete = callDbstack(*vm, {option.get()});
    ASSERT_EQ(oxGetM(complete.get()), 2u);
    ASSERT_EQ(oxGetN(complete.get()), 1u);
    EXPECT_EQ(fieldText(complete.get(), 0, "file"), u"C:\\w\\g.q");
    EXPECT_EQ(fieldText(complete.get(), 0, "name"), u"g");
    EXPECT_EQ(oxGetScalar(oxGetField(complete.get(), 0, "line")), 3.0);
    EXPECT_EQ(fieldText(complete.get(), 1, "file"), u"/home/u/f.q");
    EXPECT_EQ(fieldText(complete.get(), 1, "name"), u"f");

    // Without the option the folder part is cut off. Both separators count: the backslash path
    // ends as g.q and the slash path as f.q.
    auto shortNames = callDbstack(*vm, {});
    EXPECT_EQ(fieldText(shortNames.get(), 0, "file"), u"g.q");
    EXPECT_EQ(fieldText(shortNames.get(), 1, "file"), u"f.q");

    auto bad = matrix::create(std::string_view("-bogus"));
    EXPECT_THROW(callDbstack(*vm, {bad.get()}), std::invalid_argument);
}

TEST(FcmdOvm, FunctionHandlesCallTheMachinesFunctions) {
    namespace api = matrix::detail::noninlined::ox_array_api;
    auto handle = matrix::from_orvane(oxCreateFunctionHandle("addOne"));
    auto number = matrix::create(4.0);
    oxArray* in[] = {number.get()};
    oxArray* out[1] = {nullptr};
    // The handle could be made without a machine, but calling it needs a current one.
    EXPECT_THROW(api::oxInvokeFunctionHandle(handle.get(), 1, out, 1, in), std::runtime_error);

    testsupport::ActiveVm context;
    auto vm = ovm::Factory::getCurrentLocalOVM();
    // A machine is current now but does not know the name yet. The same handle works after
    // defineFunction below, so the name is looked up at the call and not when the handle is made.
    EXPECT_THROW(api::oxInvokeFunctionHandle(handle.get(), 1, out, 1, in), std::runtime_error);
    vm->defineFunction("addOne", [](int, const std::vector<const oxArray*>& inputs) {
        std::vector<matrix::array_ptr> result;
        result.push_back(matrix::create(oxGetScalar(inputs.at(0)) + 1));
        return result;
    });
    api::oxInvokeFunctionHandle(handle.get(), 1, out, 1, in);
    // Takes ownership of the raw output array, which the call leaves to its caller. The input 4
    // comes back as 5.
    matrix::array_ptr answer(out[0]);
    EXPECT_EQ(oxGetScalar(answer.get()), 5.0);
    // No outputs asked for: whatever the function made is dropped.
    EXPECT_NO_THROW(api::oxInvokeFunctionHandle(handle.get(), 0, nullptr, 1, in));
    // An array that is no function handle is an invalid argument, unlike the runtime errors above
    // for a missing machine or function.
    EXPECT_THROW(api::oxInvokeFunctionHandle(number.get(), 0, nullptr, 1, in),
                 std::invalid_argument);
}
