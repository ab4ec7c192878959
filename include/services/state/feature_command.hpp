#pragma once

// The `feature` command and the commands over the platform's switches
// (foundation::feature::IFeature): fctrl, getFeature, hasFeature and
// setIntFeature. The host registers the builtins with the language and calls
// them on the interpreter thread.

#include <memory>
#include <string>
#include <string_view>

#include <ox/matrix_fwd.hpp>
#include <services/export.hpp>

namespace foundation::feature {
class IFeature;
}

namespace Dunmarrow::services::state {

using ArrayPtr = std::unique_ptr<oxArray, matrix::detail::oxDestroy_deleter>;

// feature(NAME), feature(NAME, VALUE), feature(NAME, ARGS...): the switch
// NAME (text, or a real double scalar naming a switch by number), legacy
// records first, platform switches second. A read returns the value in
// plhs[0], also when nlhs is 0 (then only when plhs is not null).
SERVICES_API void featureFcn(int nlhs, oxArray* plhs[], int nrhs, oxArray* prhs[]);

// fctrl(NAME, OPTION, VALUE, ...) with the options "value" (set the switch)
// and "callback" (a function handle called with the name and the new value
// after every change, on the interpreter thread of the machine that attached
// it, for as long as its workspace lives). Produces no outputs.
SERVICES_API void fctrlDefaultImpl(int nlhs, ArrayPtr* plhs, int nrhs, const oxArray* const* prhs);

// The value of the platform switch; 0 for an unknown name unless
// "FCtrlBuiltinUnknownFeatureNameError" is on ("fctrl:fctrlBuiltin:FeatureDoesNotExist").
SERVICES_API int getFeature(const std::u16string_view& name);
// Whether a platform switch of that name exists.
SERVICES_API bool hasFeature(std::u16string_view name);
// Always raises "fctrl:fctrlBuiltin:HasFeatureInvalidArgs".
[[noreturn]] SERVICES_API void hasFeatureDefaultImpl(int nlhs, ArrayPtr* plhs, int nrhs,
                                                     const oxArray* const* prhs);

// Sets the platform switch and returns its value before the change.
// "fctrl:fctrlBuiltin:FeatureIsReadOnly" for a read-only switch. A change of
// a switch whose control state is "Off" is written to the diagnostic channel
// "foundation::feature::set::dbstack" (types 8 and 256) with the language
// call stack at the time.
SERVICES_API int setIntFeature(foundation::feature::IFeature& feature, int value);
// The same by name; 0 for an unknown name unless the guard switch raises.
SERVICES_API int setIntFeature(const std::u16string_view& name, int value);

}  // namespace Dunmarrow::services::state
