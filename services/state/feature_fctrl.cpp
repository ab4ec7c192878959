// The switch-control commands over the platform's switches: fctrl,
// getFeature, hasFeature.

#include <services/state/feature_command.hpp>

#include <chrono>
#include <vector>

#include <boost/make_shared.hpp>
#include <boost/signals2/connection.hpp>

#include <fl/i18n/convert.hpp>
#include <ovm/OVM.hpp>
#include <ox/errors.hpp>
#include <stringarray/StringArray.hpp>

#include "services/common/per_machine.hpp"
#include "services/common/user_error.hpp"
#include "services/common/text_argument.hpp"
#include "services/state/dbstack_query.hpp"
#include "services/state/feature_fctrl.hpp"

namespace services::state::detail {

// Uses getFeature and not the case-ignoring lookup of the feature command. The result is null for
// an unknown name, and shared so that an attached callback can keep the switch.
std::shared_ptr<foundation::feature::IFeature> lookupFeature(std::u16string_view name) {
    foundation::feature::FeaturePtr found =
        foundation::feature::management::getFeature(fl::i18n::ustring_to_utf8(name));
    return std::shared_ptr<foundation::feature::IFeature>(std::move(found));
}

// Raises only while the guard is on. Otherwise it returns, and the caller must go on with its own
// fallback: fctrl does nothing more and getFeature gives 0.
void unknownFeature(std::u16string_view name, const UnknownNameGuard& guard) {
    if (guard) {
        services::detail::throwUserErrorDirect(
            fctrl::fctrlBuiltin::FeatureDoesNotExist(std::u16string(name)));
    }
}

}  // namespace services::state::detail

namespace {

using services::state::detail::kFeatureSetReason;
using services::state::detail::lookupFeature;
using services::state::detail::unknownFeature;
using services::state::detail::UnknownNameGuard;
using FeatureShared = std::shared_ptr<foundation::feature::IFeature>;

constexpr const char* kOrigin = "state/feature_control";

// The callbacks attached in one workspace; they end with it.
using Connections = std::vector<boost::signals2::scoped_connection>;

bool isText(const oxArray* array) {
    return oxGetClassID(array) == oxCHAR_CLASS || Dunmarrow::String::isString(array);
}

// Accepts exactly a full 1-by-1 handle; the dimension count is tested too because rows and columns
// alone do not describe an array of more dimensions.
bool isScalarFunctionHandle(const oxArray* array) {
    return oxGetClassID(array) == oxFUNCTION_CLASS && oxGetNumberOfDimensions(array) == 2 &&
           oxGetM(array) == 1 && oxGetN(array) == 1 && !oxIsSparse(array);
}

// Calls the language function for a change of the switch, on the interpreter
// thread of the machine that attached it.
class CallbackRecord {
  public:
    // Shares ownership of all three, so the machine, the switch and the handle stay alive as long
    // as the record or a copy of it does.
    CallbackRecord(std::shared_ptr<ovm::OVM> vm, FeatureShared feature,
                   std::shared_ptr<oxArray> handle)
        : fVm(std::move(vm)), fFeature(std::move(feature)), fHandle(std::move(handle)) {}

    // The switch passed in is not used: the task may run after this call has returned, when a
    // borrowed reference could be stale. It captures the shared pointers by value instead.
    void operator()(const foundation::feature::IFeature&) const {
        const foundation::msg_svc::exchange::IDType id = ovm::detail::createID();
        cmddistributor::RunOptions options;
        const ovm::detail::CmdDistributorAndSinks target =
            ovm::detail::getCmdDistributorAndSinks(fVm);
        auto task = std::make_unique<cmddistributor::PackagedTaskIIP>(
            [handle = fHandle, feature = fFeature] { invoke(*handle, *feature); }, kOrigin);
        auto request = boost::make_shared<cmddistributor::FcnCmdRequest<void>>(
            -2, target.outSink, target.errSink, std::move(task));
        std::shared_ptr<ovm::detail::CmdDistributorTaskReference> reference =
            ovm::detail::submitTask(target, request, std::move(options), id);

        // A change made on the recorded machine waits for its callback. The
        // wait is bounded: the interpreter may be the thread waiting on us.
        if (services::common::hasMachine<services::common::WorkspaceScope>() &&
            ovm::Factory::getCurrentLocalOVM() == fVm) {
            try {
                // A finished task is asked for its result, which rethrows the callback's error
                // into the handler below. When the time runs out nothing is cancelled here and the
                // change simply goes on. A change made on another machine or without a workspace
                // skips the wait altogether.
                if (reference->waitFor(services::state::detail::callStackWaitLimit())) {
                    reference->get();
                }
            } catch (...) {
                // A failing callback does not fail the change.
            }
        }
    }

  private:
    // The handle gets the switch's name and its value as read now.
    static void invoke(const oxArray& handle, const foundation::feature::IFeature& feature) {
        // Because the value is read when the task runs, two quick changes, say to 1 and then 2,
        // can both be reported to the function as 2.
        const std::string_view name = feature.getName();
        matrix::array_ptr nameArray = matrix::create(name.data(), name.size());
        matrix::array_ptr value(oxCreateNumericMatrix(1, 1, oxINT32_CLASS, oxREAL));
        // Must be tested before the write below, which would go through a null pointer.
        if (!value) {
            throw std::bad_alloc();
        }
        *static_cast<std::int32_t*>(oxGetData(value.get())) = feature.get();
        // Plain pointers for the call only; the two owners above free the arrays afterwards, also
        // when the call throws.
        oxArray* inputs[] = {nameArray.get(), value.get()};
        matrix::detail::noninlined::ox_array_api::oxInvokeFunctionHandle(&handle, 0, nullptr, 2,
                                                                         inputs);
    }

    // Also compared with the current machine at each change to decide whether to wait.
    std::shared_ptr<ovm::OVM> fVm;
    FeatureShared fFeature;
    std::shared_ptr<oxArray> fHandle;
};

void attachCallback(const FeatureShared& feature, const oxArray* handle) {
    if (!services::common::hasMachine<services::common::WorkspaceScope>()) {
        return;  // no workspace to keep the connection in, and no machine to run it
    }
    // A scoped connection disconnects when destroyed, so the callbacks end when this per-workspace
    // list does.
    Connections& connections =
        services::common::perMachine<Connections, services::common::WorkspaceScope>();
    // Anything but a scalar handle is ignored without an error.
    if (!isScalarFunctionHandle(handle)) {
        return;
    }
    std::shared_ptr<ovm::OVM> vm = ovm::Factory::getCurrentLocalOVM();
    if (!vm) {
        return;
    }
    // The argument belongs to the command call, while the callback may run much later, so the
    // record needs its own reference. Ownership passes from release() to the shared pointer, which
    // frees the array through destroyArray.
    std::shared_ptr<oxArray> copy(matrix::detail::do_shared_copy(handle).release(),
                                  &matrix::destroyArray);
    // The connection has to be stored, since a temporary one would detach the callback at once.
    // Attaching the same handle twice adds two connections.
    connections.emplace_back(feature->addCallback(CallbackRecord(vm, feature, std::move(copy))));
}

}  // namespace

namespace Dunmarrow::services::state {

void fctrlDefaultImpl(int nlhs, ArrayPtr*, int nrhs, const oxArray* const* prhs) {
    if (nlhs > 0) {
        matrix::detail::error_maxlhs();
    }
    // Expects a name followed by option and value pairs, hence an odd count: 5 is a name and two
    // pairs. An even count is ignored silently.
    if (nrhs <= 0 || nrhs % 2 == 0 || prhs == nullptr) {
        return;
    }
    if (!isText(prhs[0])) {
        return;
    }
    const std::u16string name(::services::common::getTextArgumentView(prhs[0], false));
    FeatureShared feature = lookupFeature(name);
    if (!feature) {
        static const UnknownNameGuard guard(::services::state::detail::kUnknownNameGuardName);
        unknownFeature(name, guard);
        return;
    }
    // With 5 arguments i takes 1 and 3. Pairs act in order, so a callback given before a value is
    // already attached when that value is set.
    for (int i = 1; i + 1 < nrhs; i += 2) {
        const oxArray* option = prhs[i];
        const oxArray* value = prhs[i + 1];
        if (!isText(option)) {
            // Skips the option together with its value. Text other than "callback" or "value"
            // likewise has no effect.
            continue;
        }
        const std::u16string_view text = ::services::common::getTextArgumentView(option, false);
        if (text == u"callback") {
            attachCallback(feature, value);
        } else if (text == u"value") {
            // Raised when the pair is reached, so pairs before it have already taken effect.
            if (feature->isReadOnly()) {
                ::services::detail::throwUserErrorDirect(
                    fctrl::fctrlBuiltin::FeatureIsReadOnly(name));
            }
            feature->setImpl(oxGetScalarInt(value), kFeatureSetReason);
        }
    }
}

// A result of 0 can mean a switch set to 0 or, while the guard is off, a name that does not exist;
// hasFeature tells them apart.
int getFeature(const std::u16string_view& name) {
    FeatureShared feature = lookupFeature(name);
    if (feature) {
        return feature->get();
    }
    static const UnknownNameGuard guard(::services::state::detail::kUnknownNameGuardName);
    unknownFeature(name, guard);
    return 0;
}

bool hasFeature(std::u16string_view name) {
    return foundation::feature::hasFeature(fl::i18n::ustring_to_utf8(name));
}

// Raises whatever the arguments are; the overload above does the actual lookup.
void hasFeatureDefaultImpl(int, ArrayPtr*, int, const oxArray* const*) {
    ::services::detail::throwUserErrorDirect(fctrl::fctrlBuiltin::HasFeatureInvalidArgs());
}

}  // namespace Dunmarrow::services::state
