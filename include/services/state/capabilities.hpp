#pragma once

// The builtin through which the client's capabilities are stored and read
// back as a list of names. The host registers it under its own name.

#include <memory>

#include <ox/matrix_fwd.hpp>
#include <services/export.hpp>

namespace services::state::management::builtins {

// Input 1, when it is a cell array of capability names (character rows or
// string scalars), becomes the client's capability set; unknown names are
// dropped. With an output, output 1 is a cell array of the names in the set
// that was stored before the call (without a cell input: of the set stored
// now, which stays as it is). Further inputs are ignored; no count checks.
SERVICES_API void setClientCapabilitites(
    int nlhs, std::unique_ptr<oxArray, matrix::detail::oxDestroy_deleter>* const plhs, int nrhs,
    const oxArray* const* prhs);

}  // namespace services::state::management::builtins
