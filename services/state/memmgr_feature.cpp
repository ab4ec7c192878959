// The "memmgr" switch: how the platform's memory manager is set up.

#include <cstdint>
#include <new>
#include <stdexcept>
#include <string>
#include <vector>

#include <foundation/core/memory/memmgr.hpp>
#include <ox/matrix.hpp>
#include <services/feature_control.hpp>

#include "services/state/feature_table.hpp"

namespace {

namespace mem = foundation::core::mem;

matrix::array_ptr checked(oxArray* created) {
    if (!created) {
        throw std::bad_alloc();
    }
    return matrix::array_ptr(created);
}

void addField(oxArray* result, const std::string& name, matrix::array_ptr value) {
    const int field = oxAddFieldToStruct(result, name.c_str());
    if (field < 0) {
        throw std::logic_error("The memory manager reports the feature name \"" + name +
                               "\" that cannot be a field of its own.");
    }
    oxSetFieldByNumber(result, 0, field, value.release());
}

// A 1-by-1 struct: one logical per feature in the manager's order, then the
// aligned heap's alignment as uint64. Built even when no output is asked
// for; handed over only when the caller gave output slots.
void memmgrFcn(int nlhs, oxArray** plhs, int nrhs, oxArray**) {
    services::state::detail::checkBuiltinArgs(nlhs, 1, nrhs, 0, 0);
    matrix::array_ptr result = checked(oxCreateStructMatrix(1, 1, 0, nullptr));

    const std::vector<mem::manager::feature::type> kinds = mem::manager::get_feature_types();
    for (const mem::manager::feature::type kind : kinds) {
        const mem::manager::feature& feature = mem::manager::get_feature(kind);
        matrix::array_ptr on = checked(oxCreateLogicalScalar(static_cast<bool>(feature)));
        addField(result.get(), feature.name(), std::move(on));
    }

    matrix::array_ptr alignment = checked(oxCreateNumericMatrix(1, 1, oxUINT64_CLASS, oxREAL));
    *static_cast<std::uint64_t*>(oxGetData(alignment.get())) =
        mem::aligned_heap::instance().alignment();
    addField(result.get(), "alignment", std::move(alignment));

    if (plhs) {
        oxDestroyArray(plhs[0]);
        plhs[0] = result.release();
    }
}

const SvRegisterFeature memmgrRegistration("memmgr", 0, nullptr, memmgrFcn);

}  // namespace
