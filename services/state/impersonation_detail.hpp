#pragma once

// Test aids of the impersonation state; not exported (the tests link the
// library's objects).

#include <memory>

#include <services/state/impersonation.hpp>

namespace services::state::testonly {

// With a current state, its isImpersonation(other); without one, whether
// `other` is empty.
bool isImpersonation(const std::shared_ptr<ovutil::cmddistributor::Impersonable>& other);

}  // namespace services::state::testonly
