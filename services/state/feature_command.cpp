// The feature command: one entry to the legacy switch records and, for names
// they do not have, to the platform's switches.

#include <services/state/feature_command.hpp>

#include <cmath>
#include <cstdint>
#include <limits>
#include <string>

#include <builtin/builtin.hpp>
#include <fl/i18n/convert.hpp>
#include <foundation/feature/IFeature.hpp>
#include <ox/canned_errors.hpp>
#include <ox/errors.hpp>
#include <services/feature_control.hpp>
#include <stringarray/StringArray.hpp>

#include "services/common/user_error.hpp"
#include "services/common/text_argument.hpp"
#include "services/state/feature_errors.hpp"
#include "services/state/feature_table.hpp"

namespace ORVANE::feature {

struct wrongInput : resource_core::BaseMsgID {
    wrongInput() : BaseMsgID("ORVANE:feature", "wrongInput") {}
};

}  // namespace ORVANE::feature

namespace {

// A switch number: the value truncated toward zero, in decimal. NaN,
// infinities and values outside the int32 range name "-2147483648"; they are
// tested before any conversion, which would be undefined for them.
std::u16string numberName(double value) {
    const double truncated = std::trunc(value);
    std::int32_t number = std::numeric_limits<std::int32_t>::min();
    if (truncated >= -2147483648.0 && truncated <= 2147483647.0) {  // false for NaN
        number = static_cast<std::int32_t>(truncated);
    }
    return fl::i18n::to_ustring(std::to_string(number));
}

std::u16string switchName(const oxArray* first) {
    if (Dunmarrow::String::isScalarText(first, false, true)) {
        return std::u16string(services::common::getTextArgumentView(first, true));
    }
    if (const auto* scalar = matrix::dynamic_array_cast<matrix::typed_scalar<double>>(first)) {
        return numberName(scalar->value());
    }
    services::detail::throwUserError(ORVANE::feature::wrongInput());
}

// Stores a new double scalar into the first output slot; canned error 17 when
// it cannot be made. Nothing is stored where the caller gave no slots.
void returnValue(oxArray** plhs, double value) {
    if (plhs == nullptr) {
        return;
    }
    oxArray* result = matrix::detail::noninlined::ox_array_api::oxCreateDoubleScalar(value);
    if (result == nullptr) {
        oxErrMsg(17);
    }
    plhs[0] = result;
}

void runLegacy(svFeature& record, const std::u16string& name, int nlhs, oxArray** plhs, int nrhs,
               oxArray** prhs) {
    const int handlerInputs = nrhs >= 2 ? nrhs - 1 : 0;
    oxArray** handlerArgs = nrhs >= 2 ? prhs + 1 : nullptr;
    if (record.builtin) {
        record.builtin(nlhs, plhs, handlerInputs, handlerArgs);
    } else if (record.builtin2) {
        record.builtin2(record.name, nlhs, plhs, handlerInputs, handlerArgs);
    } else if (record.action) {
        record.action();
    } else if (nrhs == 1) {
        if (nlhs > 1) {
            matrix::detail::error_maxlhs();
        }
        returnValue(plhs, services::state::detail::recordValue(record));
    } else {
        if (nlhs > 0) {
            matrix::detail::error_maxlhs();
        }
        if (nrhs > 2) {
            matrix::detail::error_maxrhs();
        }
        const int value = matrix::detail::noninlined::ox_array_api::oxGetScalarInt(prhs[1]);
        services::state::detail::setRecordValue(record,
                                                value);  // stays set even when the callback raises
        if (record.callback) {
            record.callback(value);
        }
    }
    Dunmarrow::builtin::throwIfUnassignedOutputs(u"feature " + name, nlhs, plhs);
}

void runPlatform(const std::u16string& name, const std::string& narrow, int nlhs, oxArray** plhs,
                 int nrhs, oxArray** prhs) {
    foundation::feature::FeaturePtr feature =
        foundation::feature::management::getFeatureIgnoreCase(narrow);
    if (!feature) {
        services::detail::throwUserErrorDirect(ORVANE::feature::unknownFeature(name));
    }
    if (nrhs == 1) {
        if (nlhs > 1) {
            matrix::detail::error_maxlhs();
        }
        returnValue(plhs, feature->get());
    } else if (nrhs == 2) {
        if (nlhs > 0) {
            matrix::detail::error_maxlhs();
        }
        const int value = matrix::detail::noninlined::ox_array_api::oxGetScalarInt(prhs[1]);
        Dunmarrow::services::state::setIntFeature(*feature, value);
    } else {
        services::state::detail::checkBuiltinArgs(nlhs, 1, nrhs, 2, 2);
    }
}

}  // namespace

namespace Dunmarrow::services::state {

void featureFcn(int nlhs, oxArray* plhs[], int nrhs, oxArray* prhs[]) {
    if (plhs != nullptr) {
        for (int i = 0; i < nlhs; ++i) {
            plhs[i] = nullptr;
        }
    }
    if (nrhs <= 0 || prhs == nullptr) {
        oxErrMsg(2);
    }
    const std::u16string name = switchName(prhs[0]);
    const std::string narrow = fl::i18n::to_string(name);
    if (narrow.find('\0') != std::string::npos) {
        // No switch has a NUL in its name; the lookups by C string would
        // find the one named by the text before it.
        ::services::detail::throwUserErrorDirect(ORVANE::feature::unknownFeature(name));
    }
    if (svFeature* record = svFindFeatureEntry(narrow.c_str())) {
        runLegacy(*record, name, nlhs, plhs, nrhs, prhs);
    } else {
        runPlatform(name, narrow, nlhs, plhs, nrhs, prhs);
    }
}

}  // namespace Dunmarrow::services::state
