// The call-stack query behind the switch-change log: "dbstack" evaluated on
// the interpreter thread through the machine's command distributor.

#include "services/state/dbstack_query.hpp"

#include <atomic>
#include <functional>
#include <limits>
#include <stdexcept>
#include <tuple>

#include <boost/make_shared.hpp>

#include <fl/i18n/convert.hpp>
#include <ovm/OVM.hpp>
#include <ovutil/cmddistributor/CmdDistributor.hpp>
#include <services/state/feature_command.hpp>

namespace services::state::detail {

namespace {

using Args = ovutil::cmddistributor::detail::VariadicFEvalType<
    std::tuple<std::reference_wrapper<const std::string>>>;
using Result = ovutil::cmddistributor::detail::VariadicFEvalType<std::vector<DbStackFrame>>;
using DbStackRequest = cmddistributor::FEvalCmdRequest<Args, Result>;

constexpr int kStreamID = -2;
constexpr const char* kOrigin = "state/feature_control";

// Kept as a plain count of milliseconds so that it can be swapped atomically. The limit is read
// when a wait begins, so a change affects later waits and not one already running. Relaxed order
// is enough because no other data is published through it.
std::atomic<std::chrono::milliseconds::rep> gWaitLimit{5000};

// The text of field `field` of element `index` of a dbstack result.
std::u16string readTextField(const oxArray* array, std::size_t index, const char* field) {
    const oxClassID id = oxGetClassID(array);
    if (id != oxSTRUCT_CLASS && id != oxOBJECT_CLASS) {
        throw std::runtime_error("oxArray is not a struct");
    }
    // A missing field is reported by its name here, apart from a field that exists but holds null,
    // which goes on to the type check below.
    if (oxGetFieldNumber(array, field) < 0) {
        throw std::runtime_error(std::string("oxArray does not have a field named ") + field);
    }
    const oxArray* value = oxGetField(array, index, field);
    // A cell holding one element is unwrapped, so {'f.m'} reads the same as 'f.m'. A cell of two
    // elements stays a cell and meets the type check as something that is not text.
    if (value != nullptr && oxIsCell(value) && oxGetNumberOfElements(value) == 1) {
        value = oxGetCell(value, 0);
    }
    // The second argument is the value only when it is a char array, and null otherwise. The
    // bounds 0 and the largest size_t put no limit on the length of the text.
    ovutil::cmddistributor::detail::verifyOxArrayTypeAndSize(
        value, (value != nullptr && oxIsChar(value)) ? value : nullptr, typeid(std::u16string), 0,
        std::numeric_limits<std::size_t>::max());
    return matrix::get_ustring(value);
}

// Runs on the interpreter thread with the outputs at hand.
std::vector<DbStackFrame> toFrames(const std::vector<const oxArray*>& outputs) {
    // Must come before front(), which is undefined on an empty vector.
    ovutil::cmddistributor::detail::verifyMinimumOutputSize(1, outputs.size());
    const oxArray* result = outputs.front();
    if (result == nullptr) {
        throw std::runtime_error("dbstack returned no array");
    }
    std::vector<DbStackFrame> frames;
    // A result with no elements gives an empty list, which callers cannot tell from a failed
    // query. One unreadable element throws away the whole list, since the exception leaves before
    // the return.
    const std::size_t n = oxGetNumberOfElements(result);
    frames.reserve(n);
    for (std::size_t i = 0; i < n; ++i) {
        DbStackFrame frame;
        frame.file = readTextField(result, i, "file");
        frame.name = readTextField(result, i, "name");
        frames.push_back(std::move(frame));
    }
    return frames;
}

}  // namespace

std::chrono::milliseconds callStackWaitLimit() {
    return std::chrono::milliseconds(gWaitLimit.load(std::memory_order_relaxed));
}

std::vector<DbStackFrame> getDbStack() noexcept {
    try {
        std::shared_ptr<ovm::OVM> vm = ovm::Factory::getCurrentLocalOVM();
        if (!vm) {
            return {};
        }
        cmddistributor::RunOptions options;
        // The sinks go into the options first because the request below reads them back from
        // there, and the options are moved away when it is queued.
        options.setOutSink(vm->getSinkForStream(ovutil::io::OUTPUT_STREAM, options.getOutSink()));
        options.setErrSink(vm->getSinkForStream(ovutil::io::ERROR_STREAM, options.getErrSink()));
        std::shared_ptr<cmddistributor::CmdDistributor> distributor = vm->getCmdDistributor();
        const foundation::msg_svc::exchange::IDType id = ovm::detail::createID();

        // Static: a request that outlives a timed-out wait still refers to it.
        static const std::string completeNames = "-completenames";
        // Asks for one output and has toFrames convert it, so plain strings and not interpreter
        // arrays reach the waiting thread. The argument is held by reference only.
        auto request = boost::make_shared<DbStackRequest>(
            kStreamID, options.getOutSink(), options.getErrSink(), "dbstack", 1,
            std::make_tuple(std::cref(completeNames)), &toFrames, kOrigin);

        std::future<std::vector<DbStackFrame>> future =
            cmddistributor::queueRequest<std::vector<DbStackFrame>>(*distributor, request,
                                                                    std::move(options), id);
        // Run inline on the interpreter thread, the answer is there already;
        // elsewhere the interpreter may never get to it, so the wait is bounded.
        if (future.wait_for(callStackWaitLimit()) != std::future_status::ready) {
            return {};
        }
        // Rethrows what the run or toFrames threw; the handler below turns it into an empty list.
        return future.get();
    } catch (...) {
        return {};
    }
}

std::ostream& operator<<(std::ostream& os, const DbStackFrame& frame) {
    return os << "(\"" << fl::i18n::to_string(frame.file) << "\",\""
              << fl::i18n::to_string(frame.name) << "\")";
}

std::ostream& operator<<(std::ostream& os, const std::vector<DbStackFrame>& frames) {
    // Two frames give one line feed between them and none at the end; an empty list writes
    // nothing.
    bool first = true;
    for (const DbStackFrame& frame : frames) {
        if (!first) {
            os << '\n';
        }
        first = false;
        os << frame;
    }
    return os;
}

}  // namespace services::state::detail

namespace services::state {

// Exchange stores the new limit and fetches the old one in a single step, so each of several
// concurrent callers gets back exactly the value it replaced.
std::chrono::milliseconds setCallStackWaitLimit(std::chrono::milliseconds limit) {
    return std::chrono::milliseconds(
        detail::gWaitLimit.exchange(limit.count(), std::memory_order_relaxed));
}

}  // namespace services::state
