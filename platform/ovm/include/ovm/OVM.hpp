#pragma once

// The language virtual machine as the services see it: one per machine
// context (foundation::usm::VmContext), made on first use and ended with the
// context. It evaluates functions by name for the command distributor; the
// host and tests define the functions and supply the call stack that the
// built-in function "dbstack" lists (no language code runs here).

#include <chrono>
#include <cstdint>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

#include <boost/shared_ptr.hpp>

#include <foundation/msg_svc/exchange/IDType.hpp>
#include <ovutil/cmddistributor/CmdDistributor.hpp>
#include <ovutil/io/OVSink.hpp>
#include <ox/matrix.hpp>
#include <platform/api.hpp>

namespace foundation::usm {
class VmContext;
}

namespace ovm {

// One entry of the language call stack, innermost first.
struct StackFrame {
    std::u16string file;  // the complete path of the code file
    std::u16string name;  // the function
    int line = 0;
};

class KQ_PLATFORM_API OVM : public cmddistributor::Interpreter,
                            public std::enable_shared_from_this<OVM> {
  public:
    // Called with the inputs and the number of outputs asked for; returns
    // the outputs it made. Errors are thrown to the caller of the evaluation.
    using Function = std::function<std::vector<matrix::array_ptr>(
        int nlhs, const std::vector<const oxArray*>& inputs)>;

    // A machine for `context` (not owned); getCurrentLocalOVM makes them.
    static std::shared_ptr<OVM> create(const foundation::usm::VmContext* context);
    ~OVM() override;

    // The sink a request's text of that stream goes to: `requested` when it
    // is set, otherwise the active command-window sink proxy of that kind.
    virtual boost::shared_ptr<ovutil::io::OVSink> getSinkForStream(
        ovutil::io::StreamTypeEnum stream,
        const boost::shared_ptr<ovutil::io::OVSink>& requested) const;
    virtual std::shared_ptr<cmddistributor::CmdDistributor> getCmdDistributor() const;

    // Defines (or replaces) the function of that name for this machine.
    void defineFunction(const std::string& name, Function function);
    void removeFunction(const std::string& name);
    // The call stack that "dbstack" lists.
    void setCallStack(std::vector<StackFrame> frames);
    std::vector<StackFrame> getCallStack() const;

    // Evaluates a defined function; std::runtime_error "Undefined function
    // 'NAME'." for any other name.
    std::vector<matrix::array_ptr> feval(const std::string& function, int nlhs,
                                         const std::vector<const oxArray*>& inputs) override;

    const foundation::usm::VmContext* context() const { return fContext; }

  private:
    explicit OVM(const foundation::usm::VmContext* context);

    const foundation::usm::VmContext* fContext;
    std::shared_ptr<cmddistributor::CmdDistributor> fDistributor;
    mutable std::mutex fMutex;
    std::unordered_map<std::string, Function> fFunctions;
    std::vector<StackFrame> fCallStack;
};

class KQ_PLATFORM_API Factory {
  public:
    // The machine of the context active on the calling thread (made on first
    // use), or null when none is active.
    static std::shared_ptr<OVM> getCurrentLocalOVM();
};

// The interpreter loop's calls, for the machine of the calling thread's
// context: run the requests queued from other threads (returns how many ran;
// 0 without a machine), and wait until one is queued (false when the time
// passed first or there is no machine).
KQ_PLATFORM_API std::size_t processPendingRequests();
KQ_PLATFORM_API bool waitForPendingRequests(std::chrono::milliseconds limit);

namespace detail {

// A new exchange id, unique in the process (never the empty id 0).
KQ_PLATFORM_API foundation::msg_svc::exchange::IDType createID();

struct CmdDistributorAndSinks {
    std::shared_ptr<cmddistributor::CmdDistributor> distributor;  // null: none
    boost::shared_ptr<ovutil::io::OVSink> outSink;
    boost::shared_ptr<ovutil::io::OVSink> errSink;
};
// The machine's distributor and its output and error sinks; all empty for a
// null machine or one that has ended.
KQ_PLATFORM_API CmdDistributorAndSinks getCmdDistributorAndSinks(const std::shared_ptr<OVM>& vm);

// A task handed to a machine. Its outcome can be waited for; get() rethrows
// the task's failure.
class KQ_PLATFORM_API CmdDistributorTaskReference {
  public:
    explicit CmdDistributorTaskReference(std::future<void> done);
    virtual ~CmdDistributorTaskReference();
    CmdDistributorTaskReference(const CmdDistributorTaskReference&) = delete;
    CmdDistributorTaskReference& operator=(const CmdDistributorTaskReference&) = delete;

    void wait() const;
    // False when the time passed before the task ended.
    bool waitFor(std::chrono::milliseconds limit) const;
    bool isDone() const;
    // Waits, then rethrows what the task threw (or why it could not run).
    void get() const;

  private:
    std::shared_future<void> fDone;
};

// The reference of a task for a machine without distributor: the task never
// runs and the reference has ended at once with RuntimeException status 2
// "No CmdDistributor available".
class KQ_PLATFORM_API NullCmdDistributorTaskReference final : public CmdDistributorTaskReference {
  public:
    NullCmdDistributorTaskReference();
    ~NullCmdDistributorTaskReference() override;
};

// Hands a task request to the machine's distributor (run now when called on
// its interpreter thread, else queued).
KQ_PLATFORM_API std::shared_ptr<CmdDistributorTaskReference> submitTask(
    const CmdDistributorAndSinks& target,
    const boost::shared_ptr<cmddistributor::FcnCmdRequest<void>>& request,
    cmddistributor::RunOptions options, const foundation::msg_svc::exchange::IDType& id);

}  // namespace detail
}  // namespace ovm

namespace matrix::detail::noninlined::ox_array_api {

// Calls the function that a 1-by-1 function handle names, through the
// machine of the calling thread's context, with nrhs inputs, asking for
// nlhs outputs, stored into plhs[0..] (the caller destroys them; plhs may be
// null when nlhs is 0). std::invalid_argument for an array that is not a
// function handle, std::runtime_error without a machine or for an undefined
// function; the function's own errors pass through.
KQ_PLATFORM_API void oxInvokeFunctionHandle(const oxArray* handle, int nlhs, oxArray** plhs,
                                            int nrhs, oxArray** prhs);

}  // namespace matrix::detail::noninlined::ox_array_api
