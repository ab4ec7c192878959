/*
 * Walks a builtin's output slots in order and raises one error at the first empty one.
 */
#include <builtin/builtin.hpp>

#include <ox/errors.hpp>

namespace Dunmarrow::builtin {

void throwIfUnassignedOutputs(const std::u16string& callName, int nlhs, oxArray* const* plhs) {
    for (int i = 0; i < nlhs; ++i) {
        if (plhs == nullptr || plhs[i] == nullptr) {
            const foundation::core::except::Exception<ORVANE::unassignedOutputs> error{
                ORVANE::unassignedOutputs(callName)};
            matrix::detail::do_legacy_ox_error(error);
            // Reached when the hook returns, so an empty slot still ends in an exception.
            throw error;
        }
    }
}

}  // namespace Dunmarrow::builtin
