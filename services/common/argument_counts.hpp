#pragma once

// The argument-count checks every builtin makes first, in the array
// library's order: too many outputs, then too many inputs, then too few.

#include <ox/errors.hpp>

namespace services::common {

inline void checkArgumentCounts(int nlhs, int maxOutputs, int nrhs, int minInputs, int maxInputs) {
    if (nlhs > maxOutputs) {
        matrix::detail::error_maxlhs();
    }
    if (nrhs > maxInputs) {
        matrix::detail::error_maxrhs();
    }
    if (nrhs < minInputs) {
        matrix::detail::error_minrhs();
    }
}

}  // namespace services::common
