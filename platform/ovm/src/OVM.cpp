/*
 * Keeps one function-evaluating machine per context and carries work to it. Factory finds or makes
 * the machine of the calling thread's context; feval looks functions up by name in a table that
 * shares one mutex with the call stack. Tasks from other code take the path
 * getCmdDistributorAndSinks, then submitTask, which returns a reference whose future holds the
 * outcome. Queued tasks run when the interpreter loop calls processPendingRequests.
 * oxInvokeFunctionHandle goes straight to feval on the calling thread.
 */
#include <ovm/OVM.hpp>

#include <atomic>
#include <stdexcept>

#include <foundation/usm/Detail.hpp>
#include <ovutil/io/ActiveCmdWinSinkProxy.hpp>

namespace ovm {

namespace {

// Lists the machine's call stack as an n-by-1 struct array with the fields
// file, name and line; "-completenames" keeps the whole path of each file,
// otherwise only its last component is given.
std::vector<matrix::array_ptr> dbstack(const OVM& vm, const std::vector<const oxArray*>& inputs) {
    bool completeNames = false;
    for (const oxArray* in : inputs) {
        const std::u16string option = matrix::get_ustring(in);
        if (option == u"-completenames") {
            completeNames = true;
        } else {
            throw std::invalid_argument("dbstack: unknown option");
        }
    }
    // A snapshot taken under the machine's lock, so a concurrent setCallStack cannot change the
    // row count while the fields are filled. An empty stack gives a 0-by-1 struct array.
    const std::vector<StackFrame> frames = vm.getCallStack();
    const char* fields[] = {"file", "name", "line"};
    matrix::array_ptr result(oxCreateStructMatrix(frames.size(), 1, 3, fields));
    if (!result) {
        throw std::bad_alloc();
    }
    for (std::size_t i = 0; i < frames.size(); ++i) {
        std::u16string file = frames[i].file;
        if (!completeNames) {
            // Both separators count. For "C:\a\b.m" the last one is at index 4, so five characters
            // go and "b.m" stays; a name without a separator is kept whole.
            const auto cut = file.find_last_of(u"\\/");
            if (cut != std::u16string::npos) {
                file.erase(0, cut + 1);
            }
        }
        oxSetField(result.get(), i, "file", matrix::create(std::u16string_view(file)).release());
        oxSetField(result.get(), i, "name",
                   matrix::create(std::u16string_view(frames[i].name)).release());
        oxSetField(result.get(), i, "line", matrix::create(double(frames[i].line)).release());
    }
    std::vector<matrix::array_ptr> outputs;
    outputs.push_back(std::move(result));
    return outputs;
}

// The machine of one context, stored in the context; the machine ends with it.
struct LocalOVM {
    explicit LocalOVM(std::shared_ptr<OVM> machine) : vm(std::move(machine)) {}
    // Other holders may keep the machine or its distributor alive after the context is gone.
    // Closing makes their pending and later requests fail instead of waiting for a loop that no
    // longer runs.
    ~LocalOVM() { vm->getCmdDistributor()->close(); }
    std::shared_ptr<OVM> vm;
};

}  // namespace

OVM::OVM(const foundation::usm::VmContext* context) : fContext(context) {}
OVM::~OVM() = default;

// The constructor leaves fDistributor null, so machines must come from here. The distributor gets
// only a weak reference because the machine owns it; a strong one would form a cycle and neither
// would be freed.
std::shared_ptr<OVM> OVM::create(const foundation::usm::VmContext* context) {
    std::shared_ptr<OVM> vm(new OVM(context));
    vm->fDistributor = std::make_shared<cmddistributor::CmdDistributor>(
        std::weak_ptr<cmddistributor::Interpreter>(vm), context);
    std::weak_ptr<OVM> self = vm;
    // The function is stored inside the machine itself, so it too captures a weak reference. The
    // lock() result keeps the machine alive while the stack is listed.
    vm->defineFunction("dbstack", [self](int, const std::vector<const oxArray*>& inputs) {
        auto machine = self.lock();
        if (!machine) {
            throw std::runtime_error("The virtual machine has ended.");
        }
        return dbstack(*machine, inputs);
    });
    return vm;
}

boost::shared_ptr<ovutil::io::OVSink> OVM::getSinkForStream(
    ovutil::io::StreamTypeEnum stream,
    const boost::shared_ptr<ovutil::io::OVSink>& requested) const {
    if (requested) {
        return requested;
    }
    return ovutil::io::ActiveCmdWinSinkProxy::getInstance(stream, {});
}

std::shared_ptr<cmddistributor::CmdDistributor> OVM::getCmdDistributor() const {
    return fDistributor;
}

void OVM::defineFunction(const std::string& name, Function function) {
    std::lock_guard lock(fMutex);
    fFunctions[name] = std::move(function);
}

void OVM::removeFunction(const std::string& name) {
    std::lock_guard lock(fMutex);
    fFunctions.erase(name);
}

void OVM::setCallStack(std::vector<StackFrame> frames) {
    std::lock_guard lock(fMutex);
    fCallStack = std::move(frames);
}

std::vector<StackFrame> OVM::getCallStack() const {
    std::lock_guard lock(fMutex);
    return fCallStack;
}

std::vector<matrix::array_ptr> OVM::feval(const std::string& function, int nlhs,
                                          const std::vector<const oxArray*>& inputs) {
    Function f;
    {
        // The lock must end before the call: fMutex is not recursive, and dbstack, for one, takes
        // it again through getCallStack. The copy also stays valid if another thread removes the
        // function during the call.
        std::lock_guard lock(fMutex);
        auto it = fFunctions.find(function);
        if (it == fFunctions.end()) {
            throw std::runtime_error("Undefined function '" + function + "'.");
        }
        f = it->second;  // a copy: the function may redefine functions
    }
    return f(nlhs, inputs);
}

std::shared_ptr<OVM> Factory::getCurrentLocalOVM() {
    const foundation::usm::VmContext* context = foundation::usm::currentContextPtr();
    if (context == nullptr) {
        return nullptr;
    }
    // The caller gets its own shared reference, which may outlive the context; the distributor is
    // closed by then.
    return foundation::usm::getOrCreate<LocalOVM, foundation::usm::scope::Ovm>(
               [context] { return new LocalOVM(OVM::create(context)); })
        .vm;
}

std::size_t processPendingRequests() {
    auto vm = Factory::getCurrentLocalOVM();
    return vm ? vm->getCmdDistributor()->processRequests() : 0;
}

bool waitForPendingRequests(std::chrono::milliseconds limit) {
    auto vm = Factory::getCurrentLocalOVM();
    return vm && vm->getCmdDistributor()->waitForRequests(limit);
}

namespace detail {

foundation::msg_svc::exchange::IDType createID() {
    // Ids run 1, 2, 3 and so on. Relaxed order is enough because only the atomic increment
    // matters; no other data is published through the counter.
    static std::atomic<std::uint64_t> next{1};
    return foundation::msg_svc::exchange::IDType{next.fetch_add(1, std::memory_order_relaxed)};
}

CmdDistributorAndSinks getCmdDistributorAndSinks(const std::shared_ptr<OVM>& vm) {
    if (!vm) {
        return {};
    }
    auto distributor = vm->getCmdDistributor();
    // This is a check at one moment: the machine may still close before the request is submitted,
    // and the failure then arrives through the request's future.
    if (!distributor || distributor->isClosed()) {
        return {};
    }
    return {distributor, vm->getSinkForStream(ovutil::io::OUTPUT_STREAM, {}),
            vm->getSinkForStream(ovutil::io::ERROR_STREAM, {})};
}

// A plain future gives its result once. Sharing it lets the const get() be called repeatedly,
// rethrowing the same failure each time.
CmdDistributorTaskReference::CmdDistributorTaskReference(std::future<void> done)
    : fDone(done.share()) {}
CmdDistributorTaskReference::~CmdDistributorTaskReference() = default;

void CmdDistributorTaskReference::wait() const {
    fDone.wait();
}
bool CmdDistributorTaskReference::waitFor(std::chrono::milliseconds limit) const {
    return fDone.wait_for(limit) == std::future_status::ready;
}
bool CmdDistributorTaskReference::isDone() const {
    // A zero limit polls without blocking.
    return waitFor(std::chrono::milliseconds(0));
}
void CmdDistributorTaskReference::get() const {
    fDone.get();
}

namespace {
std::future<void> noDistributor() {
    std::promise<void> p;
    // The exception is stored before the promise is destroyed, so the future reports status 2
    // rather than a broken promise.
    p.set_exception(std::make_exception_ptr(
        cmddistributor::RuntimeException(2, "No CmdDistributor available")));
    return p.get_future();
}
}  // namespace

NullCmdDistributorTaskReference::NullCmdDistributorTaskReference()
    : CmdDistributorTaskReference(noDistributor()) {}
NullCmdDistributorTaskReference::~NullCmdDistributorTaskReference() = default;

std::shared_ptr<CmdDistributorTaskReference> submitTask(
    const CmdDistributorAndSinks& target,
    const boost::shared_ptr<cmddistributor::FcnCmdRequest<void>>& request,
    cmddistributor::RunOptions options, const foundation::msg_svc::exchange::IDType& id) {
    if (!target.distributor) {
        return std::make_shared<NullCmdDistributorTaskReference>();
    }
    // Sinks set by the caller win; the machine's own sinks only fill the gaps.
    if (!options.getOutSink()) {
        options.setOutSink(target.outSink);
    }
    if (!options.getErrSink()) {
        options.setErrSink(target.errSink);
    }
    // On the interpreter thread the task runs inside this call, so the returned reference has
    // already ended. A null request throws std::invalid_argument here, but not when the
    // distributor is missing, as that case returned earlier.
    std::future<void> done =
        cmddistributor::queueRequest<void>(*target.distributor, request, std::move(options), id);
    return std::make_shared<CmdDistributorTaskReference>(std::move(done));
}

}  // namespace detail
}  // namespace ovm

namespace matrix::detail::noninlined::ox_array_api {

void oxInvokeFunctionHandle(const oxArray* handle, int nlhs, oxArray** plhs, int nrhs,
                            oxArray** prhs) {
    const char* name = ::oxGetFunctionHandleName(handle);
    if (name == nullptr) {
        throw std::invalid_argument("oxInvokeFunctionHandle: not a function handle");
    }
    auto vm = ovm::Factory::getCurrentLocalOVM();
    if (!vm) {
        throw std::runtime_error("oxInvokeFunctionHandle: no virtual machine is active");
    }
    std::vector<const oxArray*> inputs;
    if (prhs != nullptr && nrhs > 0) {
        inputs.assign(prhs, prhs + nrhs);
    }
    std::vector<matrix::array_ptr> outputs = vm->feval(name, nlhs, inputs);
    // Stops at the smaller count. With nlhs 3 and two outputs, plhs[0] and plhs[1] are written and
    // plhs[2] is left as it was; outputs not released here are freed with the vector.
    for (int i = 0; i < nlhs && static_cast<std::size_t>(i) < outputs.size(); ++i) {
        if (plhs != nullptr) {
            plhs[i] = outputs[static_cast<std::size_t>(i)].release();
        }
    }
}

}  // namespace matrix::detail::noninlined::ox_array_api
