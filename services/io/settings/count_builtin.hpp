#pragma once

// The builtins that answer one count (window width and height, tab size).

#include <cstdint>

#include <ox/errors.hpp>
#include <ox/matrix.hpp>
#include "services/common/argument_counts.hpp"

namespace services::io {

std::uint64_t getCachedTabSize();

// At most one output and no inputs (the array library's argument errors
// otherwise); the first output slot gets a 1-by-1 double of the count, also
// when no output was asked for, releasing what it held.
template <class Count>
void answerCount(int nlhs, oxArray* plhs[], int nrhs, Count count) {
    services::common::checkArgumentCounts(nlhs, 1, nrhs, 0, 0);
    const auto value = count();
    matrix::array_ptr result =
        matrix::detail::do_create_uninitnumeric({1, 1}, oxDOUBLE_CLASS, oxREAL);
    *oxGetDoubles(result.get()) = static_cast<double>(value);
    oxDestroyArray(plhs[0]);
    plhs[0] = matrix::to_orvane(std::move(result));
}

}  // namespace services::io
