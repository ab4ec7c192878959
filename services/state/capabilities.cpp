// The client-capabilities builtin.

#include <ox/matrix.hpp>
#include <services/state/capabilities.hpp>

#include <stdexcept>
#include <string>
#include <vector>

#include <capabilities/Capability.hpp>
#include <fl/i18n/charset.hpp>
#include <ovutil/capabilities_api/management.hpp>

#include "services/common/text_argument.hpp"

namespace services::state::management::builtins {

namespace {

using capabilities::CapabilityList;
using ovutil::capabilities_api::management::fetchAndStoreClientCapabilities;

// The set named by a cell array; names the platform does not know are left out.
CapabilityList listFromCell(const oxArray* cell) {
    const fl::i18n::codecvt_ustring_to_string toUtf8("UTF-8", true);
    CapabilityList list;
    const std::size_t count = oxGetNumberOfElements(cell);
    for (std::size_t i = 0; i < count; ++i) {
        const std::u16string_view text =
            services::common::getTextArgumentView(oxGetCell(cell, i), true);
        const std::string name = fl::i18n::converter::convert(toUtf8, text);
        try {
            list |= capabilities::fromString(name);
        } catch (const std::invalid_argument&) {
            // Not a capability this platform knows: dropped without a message.
        }
    }
    return list;
}

}  // namespace

void setClientCapabilitites(int nlhs,
                            std::unique_ptr<oxArray, matrix::detail::oxDestroy_deleter>* const plhs,
                            int nrhs, const oxArray* const* prhs) {
    CapabilityList result;
    bool stored = false;
    if (nrhs >= 1 && prhs[0] != nullptr && oxGetClassID(prhs[0]) == oxCELL_CLASS) {
        // Every element is read before anything is stored.
        result = fetchAndStoreClientCapabilities(listFromCell(prhs[0]));
        stored = true;
    }
    if (nlhs < 1) {
        return;
    }
    if (!stored) {
        // Read without taking the set away: an exchange and a put-back would
        // undo a store made in between and show others the empty set.
        result = ovutil::capabilities_api::management::clientCapabilities();
    }
    std::vector<std::string> names;
    for (const capabilities::Capability capability : result.getEnabledCapabilitySequence()) {
        names.push_back(capabilities::toString(capability));
    }
    plhs[0] = matrix::create_cell(names);
}

}  // namespace services::state::management::builtins
