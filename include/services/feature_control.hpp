#pragma once

// The registry of named switches ("features"): registration, lookup, call
// counts and listing.

#include <cstdint>
#include <memory>
#include <string>

#include <ox/matrix_fwd.hpp>
#include <services/export.hpp>

// One switch or builtin record. Records are plain values; `name` is not
// copied and must live as long as the process.
struct svFeature {
    const char* name;
    int value;
    void (*callback)(int);  // told the new value when the feature command sets it
    void (*action)();
    void (*builtin)(int nlhs, oxArray** plhs, int nrhs, oxArray** prhs);
    std::uint32_t callCount;  // lookups in this machine; wraps to 0
    void (*builtin2)(const char* name, int nlhs, oxArray** plhs, int nrhs, oxArray** prhs);
};

using svFeatureBuiltin = void (*)(int nlhs, oxArray** plhs, int nrhs, oxArray** prhs);
using svFeatureBuiltin2 = void (*)(const char* name, int nlhs, oxArray** plhs, int nrhs,
                                   oxArray** prhs);

// Registration: a name is registered once ("ORVANE:feature:duplicateFeature"
// otherwise); only svRegisterBuiltin2Feature ignores a second registration.
SERVICES_API void svRegisterFeature(const char* name, int value, void (*changeCallback)(int),
                                    svFeatureBuiltin builtin);
SERVICES_API void svRegisterBuiltin(const char* name, int value, svFeatureBuiltin builtin);
SERVICES_API void svRegisterBuiltin2Feature(const char* name, svFeatureBuiltin2 builtin);

// Static registration objects: declaring one registers at load.
class SERVICES_API SvRegisterFeature {
  public:
    SvRegisterFeature(const char* name, int value, void (*changeCallback)(int),
                      svFeatureBuiltin builtin);
};
class SERVICES_API SvRegisterBuiltin {
  public:
    SvRegisterBuiltin(const char* name, int value, svFeatureBuiltin builtin);
};

// The calling machine's copy of the record (counted), or null. Without a
// machine the record is the fallback copy that every such thread shares:
// read and write its value and count as atomics (std::atomic_ref), as the
// library does.
SERVICES_API svFeature* svFindFeatureEntry(const char* name);
// The value of the machine's copy (counted); 0 for an unregistered name.
SERVICES_API int svIsFeatureEnabled(const char* name);
// Whether the name is registered; neither counts nor copies.
SERVICES_API bool svIsFeatureRegistered(const char* name);
// Whether KQE_INSTALL is set to a non-empty value (read on every call).
SERVICES_API bool svInternalFeaturesEnabled();

namespace services::state {

using ArrayPtr = std::unique_ptr<oxArray, matrix::detail::oxDestroy_deleter>;

// The call count of a legacy switch (this lookup included) or the read plus
// write count of a platform switch; "ORVANE:feature:unknownFeature" otherwise.
SERVICES_API double featureCallCount(const std::u16string& name);
// Resets the legacy counts of every switch in the calling machine.
SERVICES_API void clearFeatureCounts();
// The listing: a 1-by-n struct with fields name, value, has_callback,
// has_builtin, call_count; 1-by-0 unless the internal switches are enabled.
SERVICES_API
std::unique_ptr<matrix::typed_row_vector<matrix::structure>, matrix::detail::oxDestroy_deleter>
svListFeatures();

// Builtin forms.
SERVICES_API void featureCallCount(int nlhs, ArrayPtr* plhs, int nrhs, const oxArray* const* prhs);
SERVICES_API void clearFeatureCounts(int nlhs, ArrayPtr* plhs, int nrhs,
                                     const oxArray* const* prhs);
SERVICES_API void svListFeatures(int nlhs, ArrayPtr* plhs, int nrhs, const oxArray* const* prhs);
// Prints "key=count" lines to the command window: every legacy switch of the
// calling machine under its folded name, then every platform switch; nothing
// unless the internal switches are enabled.
SERVICES_API void printFeatureCounts(int nlhs, ArrayPtr* plhs, int nrhs,
                                     const oxArray* const* prhs);

}  // namespace services::state
