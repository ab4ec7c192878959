/*
 * Implements the work a request carries and the array helpers around it. A request owns an IIP,
 * whose run does the work and returns a result tagged with the request's id: PackagedTaskIIP calls
 * a plain function, FEvalIIP calls an interpreter function by name. Exceptions are not caught
 * here; they pass to the distributor's execute, which hands them to the delegate.
 */
#include <ovutil/cmddistributor/CmdRequest.hpp>

#include <string>

namespace cmddistributor {

RuntimeException::RuntimeException(int status, const std::string& text)
    : std::runtime_error(text), fStatus(status) {}
RuntimeException::~RuntimeException() = default;

Interpreter::~Interpreter() = default;

IIPResult::IIPResult(const IDType& id) : fID(id) {}
IIPResult::~IIPResult() = default;

FEvalResult::FEvalResult(const IDType& id) : IIPResult(id) {}
FEvalResult::~FEvalResult() = default;

IIP::IIP(std::string origin) : fOrigin(std::move(origin)) {}
IIP::~IIP() = default;

PackagedTaskIIP::PackagedTaskIIP(std::function<void()> task, std::string origin)
    : IIP(std::move(origin)), fTask(std::move(task)) {}
PackagedTaskIIP::~PackagedTaskIIP() = default;

// An empty task counts as success. The plain IIPResult carries no value, so the default converter
// of a PromiseDelegateT throws on it unless T is void.
std::unique_ptr<IIPResult> PackagedTaskIIP::run(Interpreter&, const IDType& id) {
    if (fTask) {
        fTask();
    }
    return std::make_unique<IIPResult>(id);
}

FEvalIIP::Data::~Data() = default;

FEvalIIP::FEvalIIP(std::string function, int nlhs, std::unique_ptr<Data> data, Converter converter,
                   std::string origin)
    : IIP(std::move(origin)),
      fFunction(std::move(function)),
      fNlhs(nlhs),
      fData(std::move(data)),
      fConverter(std::move(converter)) {}
FEvalIIP::~FEvalIIP() = default;

// Inputs are created here rather than at construction, hence on the thread that runs the request.
// Without data the function is called with no inputs.
std::unique_ptr<IIPResult> FEvalIIP::run(Interpreter& interpreter, const IDType& id) {
    std::vector<matrix::array_ptr> inputs;
    if (fData) {
        inputs = fData->createInputs();
    }
    // Borrowed pointers: `inputs` keeps ownership and must stay alive until feval returns.
    std::vector<const oxArray*> in;
    in.reserve(inputs.size());
    for (const auto& a : inputs) {
        in.push_back(a.get());
    }
    std::vector<matrix::array_ptr> outputs = interpreter.feval(fFunction, fNlhs, in);
    auto result = std::make_unique<FEvalResult>(id);
    if (fConverter) {
        std::vector<const oxArray*> out;
        out.reserve(outputs.size());
        for (const auto& a : outputs) {
            out.push_back(a.get());
        }
        result->setValue(fConverter(out));  // the outputs die with this call
    } else {
        // With no converter the arrays move into the result and so outlast this call.
        result->setOutputs(std::move(outputs));
    }
    return result;
}

CmdRequest::CmdRequest(int streamId, SinkPtr outputSink, SinkPtr errorSink,
                       std::unique_ptr<IIP> iip)
    : fStreamID(streamId),
      fOut(std::move(outputSink)),
      fErr(std::move(errorSink)),
      fIIP(std::move(iip)) {}
CmdRequest::~CmdRequest() = default;

FcnCmdRequest<void>::FcnCmdRequest(int streamId, SinkPtr outputSink, SinkPtr errorSink,
                                   std::unique_ptr<PackagedTaskIIP> iip)
    : CmdRequest(streamId, std::move(outputSink), std::move(errorSink), std::move(iip)) {}
FcnCmdRequest<void>::~FcnCmdRequest() = default;

}  // namespace cmddistributor

namespace ovutil::cmddistributor::detail {

matrix::array_ptr toOxArray(const std::string& utf8) {
    return matrix::create(std::string_view(utf8));
}
matrix::array_ptr toOxArray(const std::u16string& text) {
    return matrix::create(std::u16string_view(text));
}
matrix::array_ptr toOxArray(double value) {
    return matrix::create(value);
}

// Extra outputs are accepted: a minimum of 1 passes with 3, while a minimum of 2 with 1 output
// throws.
void verifyMinimumOutputSize(std::size_t minimum, std::size_t actual) {
    if (actual < minimum) {
        throw std::runtime_error("expected at least " + std::to_string(minimum) +
                                 " output(s), got " + std::to_string(actual));
    }
}

// `typed` is `value` seen as the wanted type, null when it does not fit. The null check on `value`
// must come first, since the later messages and the element count read from it.
void verifyOxArrayTypeAndSize(const oxArray* value, const oxArray* typed,
                              const std::type_info& type, std::size_t minSize,
                              std::size_t maxSize) {
    if (value == nullptr) {
        throw std::runtime_error(std::string("missing value for a ") + type.name());
    }
    if (typed == nullptr) {
        throw std::runtime_error(std::string("an array of class ") + oxGetClassName(value) +
                                 " cannot become a " + type.name());
    }
    const std::size_t n = oxGetNumberOfElements(value);
    // Both bounds are inclusive: with 1 and 1, only a single element passes, and an empty array or
    // one of 3 elements throws.
    if (n < minSize || n > maxSize) {
        throw std::runtime_error("array of " + std::to_string(n) +
                                 " elements is out of size for a " + type.name());
    }
}

}  // namespace ovutil::cmddistributor::detail
