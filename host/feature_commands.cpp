// feature NAME: whether the switch is registered and its value.
// feature list: one line per row of the listing (name, value, count).

#include <ostream>

#include <services/feature_control.hpp>

#include "host/commands.hpp"

namespace {

bool featureCommand(const host::Words& args, host::Output& io) {
    if (args.size() != 1) {
        return false;
    }
    if (args[0] == "list") {
        auto list = services::state::svListFeatures();
        const oxArray* rows = list->array();
        const std::size_t n = oxGetNumberOfElements(rows);
        for (std::size_t i = 0; i < n; ++i) {
            io.out << matrix::get_string(oxGetFieldByNumber(rows, i, 0)) << ' '
                   << oxGetScalar(oxGetFieldByNumber(rows, i, 1)) << ' '
                   << oxGetScalar(oxGetFieldByNumber(rows, i, 4)) << '\n';
        }
        io.out.flush();
        return true;
    }
    const char* name = args[0].c_str();
    if (!svIsFeatureRegistered(name)) {
        io.out << args[0] << " is not registered" << std::endl;
    } else {
        io.out << args[0] << " is registered, value " << svIsFeatureEnabled(name) << std::endl;
    }
    return true;
}

const host::CommandRegistration registration("feature", featureCommand);

}  // namespace
