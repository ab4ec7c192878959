#pragma once

// A language virtual machine run by its own interpreter thread, as a host
// runs one: the thread makes the machine's context active, registers itself
// as the interpreter thread and runs the machine's interpreter loop until
// the object is destroyed. Tests hand it work through the command
// distributor, exactly as other threads of the process would.

#include <atomic>
#include <chrono>
#include <functional>
#include <future>
#include <memory>
#include <optional>
#include <thread>
#include <type_traits>
#include <utility>

#include <boost/make_shared.hpp>

#include <foundation/usm/Detail.hpp>
#include <ovm/OVM.hpp>
#include <ut/ut.hpp>

namespace fcmdtest {

inline boost::shared_ptr<cmddistributor::FcnCmdRequest<void>> taskRequest(
    std::function<void()> task) {
    return boost::make_shared<cmddistributor::FcnCmdRequest<void>>(
        -2, nullptr, nullptr,
        std::make_unique<cmddistributor::PackagedTaskIIP>(std::move(task), "test"));
}

// Runs `task` through the machine's distributor; the reference of the task.
inline std::shared_ptr<ovm::detail::CmdDistributorTaskReference> submit(
    const std::shared_ptr<ovm::OVM>& vm, std::function<void()> task) {
    return ovm::detail::submitTask(ovm::detail::getCmdDistributorAndSinks(vm),
                                   taskRequest(std::move(task)), {}, ovm::detail::createID());
}

class InterpreterThread {
  public:
    InterpreterThread() : fContext(foundation::usm::VmContext::create()) {
        std::promise<std::shared_ptr<ovm::OVM>> ready;
        std::future<std::shared_ptr<ovm::OVM>> machine = ready.get_future();
        fThread = std::thread([this, &ready] {
            foundation::usm::ScopedContext active(fContext);
            utSetSignalThread();
            std::shared_ptr<ovm::OVM> vm = ovm::Factory::getCurrentLocalOVM();
            auto distributor = vm->getCmdDistributor();
            ready.set_value(vm);
            while (!fStop.load()) {
                distributor->waitForRequests(std::chrono::milliseconds(50));
                distributor->processRequests();
            }
            utClearSignalThread();
        });
        fVm = machine.get();
    }

    ~InterpreterThread() {
        post([this] { fStop.store(true); });
        fThread.join();
    }

    InterpreterThread(const InterpreterThread&) = delete;
    InterpreterThread& operator=(const InterpreterThread&) = delete;

    const std::shared_ptr<ovm::OVM>& vm() const { return fVm; }
    const std::shared_ptr<foundation::usm::VmContext>& context() const { return fContext; }

    // Queues `task` for the interpreter thread; does not wait.
    std::shared_ptr<ovm::detail::CmdDistributorTaskReference> post(std::function<void()> task) {
        return submit(fVm, std::move(task));
    }

    // Runs `fn` on the interpreter thread and returns its result; what it
    // throws is thrown here.
    template <class F>
    auto run(F&& fn) -> std::invoke_result_t<F&> {
        using R = std::invoke_result_t<F&>;
        if constexpr (std::is_void_v<R>) {
            post([&fn] { fn(); })->get();
        } else {
            std::optional<R> result;
            post([&fn, &result] { result.emplace(fn()); })->get();
            return std::move(*result);
        }
    }

  private:
    std::shared_ptr<foundation::usm::VmContext> fContext;
    std::shared_ptr<ovm::OVM> fVm;
    std::atomic<bool> fStop{false};
    std::thread fThread;
};

}  // namespace fcmdtest
