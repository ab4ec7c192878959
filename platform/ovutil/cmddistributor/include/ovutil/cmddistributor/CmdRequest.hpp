#pragma once

// Requests of the command distributor: work to be run on a virtual machine's
// interpreter thread. A request carries one interpreter request packet (IIP):
// a function evaluation (FEvalIIP) or a task (PackagedTaskIIP).

#include <any>
#include <cstddef>
#include <functional>
#include <limits>
#include <memory>
#include <stdexcept>
#include <string>
#include <tuple>
#include <typeinfo>
#include <utility>
#include <vector>

#include <boost/shared_ptr.hpp>

#include <foundation/msg_svc/exchange/IDType.hpp>
#include <ovutil/io/OVSink.hpp>
#include <ox/matrix.hpp>
#include <platform/api.hpp>

namespace cmddistributor {

using foundation::msg_svc::exchange::IDType;

// A request that could not run: `status` says why (1: the virtual machine has
// ended, 2: the machine has no command distributor).
class KQ_PLATFORM_API RuntimeException : public std::runtime_error {
  public:
    RuntimeException(int status, const std::string& text);
    ~RuntimeException() override;
    int getStatus() const noexcept { return fStatus; }

  private:
    int fStatus;
};

// What a packet may ask of the machine it runs on. Implemented by the machine.
class KQ_PLATFORM_API Interpreter {
  public:
    virtual ~Interpreter();
    // Calls the named function with the inputs, asking for nlhs outputs, and
    // returns the outputs it made. Errors of the function are thrown.
    virtual std::vector<matrix::array_ptr> feval(const std::string& function, int nlhs,
                                                 const std::vector<const oxArray*>& inputs) = 0;
};

// The result of a finished request.
class KQ_PLATFORM_API IIPResult {
  public:
    explicit IIPResult(const IDType& id);
    virtual ~IIPResult();
    const IDType& getID() const { return fID; }

  private:
    IDType fID;
};

// The result of a function evaluation: the value its request's converter
// made from the outputs on the interpreter thread, or, for a request without
// converter, the outputs themselves.
class KQ_PLATFORM_API FEvalResult : public IIPResult {
  public:
    explicit FEvalResult(const IDType& id);
    ~FEvalResult() override;

    bool hasValue() const { return fValue.has_value(); }
    const std::any& getValue() const { return fValue; }
    void setValue(std::any value) { fValue = std::move(value); }
    const std::vector<matrix::array_ptr>& getOutputs() const { return fOutputs; }
    void setOutputs(std::vector<matrix::array_ptr> outputs) { fOutputs = std::move(outputs); }

  private:
    std::any fValue;
    std::vector<matrix::array_ptr> fOutputs;
};

// An interpreter request packet. `origin` names the source that made it.
class KQ_PLATFORM_API IIP {
  public:
    explicit IIP(std::string origin);
    virtual ~IIP();
    IIP(const IIP&) = delete;
    IIP& operator=(const IIP&) = delete;

    const std::string& getOrigin() const { return fOrigin; }
    // Runs the packet on the interpreter thread; the result carries `id`.
    // What the work throws passes to the caller.
    virtual std::unique_ptr<IIPResult> run(Interpreter& interpreter, const IDType& id) = 0;

  private:
    std::string fOrigin;
};

// A task: run() calls it and gives a plain IIPResult.
class KQ_PLATFORM_API PackagedTaskIIP : public IIP {
  public:
    PackagedTaskIIP(std::function<void()> task, std::string origin);
    ~PackagedTaskIIP() override;
    std::unique_ptr<IIPResult> run(Interpreter& interpreter, const IDType& id) override;

  private:
    std::function<void()> fTask;
};

// A function evaluation: the named function with the inputs that `Data`
// makes when the interpreter asks for them, and nlhs outputs.
class KQ_PLATFORM_API FEvalIIP : public IIP {
  public:
    class KQ_PLATFORM_API Data {
      public:
        virtual ~Data();
        virtual std::vector<matrix::array_ptr> createInputs() const = 0;
    };
    // Turns the outputs into the request's value, on the interpreter thread.
    using Converter = std::function<std::any(const std::vector<const oxArray*>& outputs)>;

    FEvalIIP(std::string function, int nlhs, std::unique_ptr<Data> data, Converter converter,
             std::string origin);
    ~FEvalIIP() override;

    const std::string& getFunction() const { return fFunction; }
    int getNumOutputs() const { return fNlhs; }
    // Evaluates, then converts; gives an FEvalResult.
    std::unique_ptr<IIPResult> run(Interpreter& interpreter, const IDType& id) override;

  private:
    std::string fFunction;
    int fNlhs;
    std::unique_ptr<Data> fData;
    Converter fConverter;
};

// A request: the packet, the stream id and the sinks for its text.
class KQ_PLATFORM_API CmdRequest {
  public:
    using SinkPtr = boost::shared_ptr<ovutil::io::OVSink>;

    CmdRequest(int streamId, SinkPtr outputSink, SinkPtr errorSink, std::unique_ptr<IIP> iip);
    virtual ~CmdRequest();
    CmdRequest(const CmdRequest&) = delete;
    CmdRequest& operator=(const CmdRequest&) = delete;

    IIP* getIIP() const { return fIIP.get(); }
    const SinkPtr& getOutputSink() const { return fOut; }
    const SinkPtr& getErrorSink() const { return fErr; }
    int getStreamID() const { return fStreamID; }

  private:
    int fStreamID;
    SinkPtr fOut;
    SinkPtr fErr;
    std::unique_ptr<IIP> fIIP;
};

// A request that runs one task; only the void form exists.
template <class R>
class FcnCmdRequest;

template <>
class KQ_PLATFORM_API FcnCmdRequest<void> : public CmdRequest {
  public:
    FcnCmdRequest(int streamId, SinkPtr outputSink, SinkPtr errorSink,
                  std::unique_ptr<PackagedTaskIIP> iip);
    ~FcnCmdRequest() override;
};

}  // namespace cmddistributor

namespace ovutil::cmddistributor::detail {

// Names the argument tuple or the result type of a function-evaluation request.
template <class T>
struct VariadicFEvalType {
    using type = T;
};

// Input arrays of the argument types a request may carry.
KQ_PLATFORM_API matrix::array_ptr toOxArray(const std::string& utf8);
KQ_PLATFORM_API matrix::array_ptr toOxArray(const std::u16string& text);
KQ_PLATFORM_API matrix::array_ptr toOxArray(double value);

template <class T>
const T& unwrapArgument(const T& value) {
    return value;
}
template <class T>
const T& unwrapArgument(const std::reference_wrapper<T>& value) {
    return value.get();
}

// std::runtime_error when fewer than `minimum` outputs came back.
KQ_PLATFORM_API void verifyMinimumOutputSize(std::size_t minimum, std::size_t actual);
// Checks an output value that is to become a `type`: `typed` is the value
// itself when it has the array kind that type needs, else null (refused with
// std::runtime_error); its element count must lie in [minSize, maxSize].
KQ_PLATFORM_API void verifyOxArrayTypeAndSize(const oxArray* value, const oxArray* typed,
                                              const std::type_info& type, std::size_t minSize,
                                              std::size_t maxSize);

}  // namespace ovutil::cmddistributor::detail

namespace cmddistributor {

// The inputs of a request, made from its argument tuple when the interpreter
// asks (elements held by std::reference_wrapper must outlive the request).
template <class Tuple>
class FEvalOpaqueData final : public FEvalIIP::Data {
  public:
    explicit FEvalOpaqueData(Tuple args) : fArgs(std::move(args)) {}
    std::vector<matrix::array_ptr> createInputs() const override {
        std::vector<matrix::array_ptr> inputs;
        std::apply(
            [&](const auto&... arg) {
                (inputs.push_back(ovutil::cmddistributor::detail::toOxArray(
                     ovutil::cmddistributor::detail::unwrapArgument(arg))),
                 ...);
            },
            fArgs);
        return inputs;
    }

  private:
    Tuple fArgs;
};

template <class Args, class Result>
class FEvalCmdRequest;

// A function evaluation whose outputs the converter turns into an R on the
// interpreter thread; its promise delegate is a PromiseDelegateT<R>.
template <class... A, class R>
class FEvalCmdRequest<ovutil::cmddistributor::detail::VariadicFEvalType<std::tuple<A...>>,
                      ovutil::cmddistributor::detail::VariadicFEvalType<R>> : public CmdRequest {
  public:
    using result_type = R;
    using Converter = std::function<R(const std::vector<const oxArray*>& outputs)>;

    FEvalCmdRequest(int streamId, SinkPtr outputSink, SinkPtr errorSink, std::string function,
                    int nlhs, std::tuple<A...> args, Converter converter, std::string origin)
        : CmdRequest(streamId, std::move(outputSink), std::move(errorSink),
                     std::make_unique<FEvalIIP>(
                         std::move(function), nlhs,
                         std::make_unique<FEvalOpaqueData<std::tuple<A...>>>(std::move(args)),
                         [c = std::move(converter)](const std::vector<const oxArray*>& outputs) {
                             return std::any(c(outputs));
                         },
                         std::move(origin))) {}
};

}  // namespace cmddistributor
