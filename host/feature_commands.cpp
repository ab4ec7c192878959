// feature NAME [VALUE]: the library's feature command reads or sets a switch.
// feature list: one line per row of the listing (name, value, count).
// feature counts: the library's own print of the call counts.

#include <ostream>

#include <fl/i18n/convert.hpp>
#include <ox/matrix.hpp>
#include <services/feature_control.hpp>

#include "host/commands.hpp"
#include "host/feature_command_host.hpp"

namespace {

bool featureCommand(const host::Words& args, host::Output& io) {
    if (args.size() == 1 && args[0] == "counts") {
        services::state::printFeatureCounts(0, nullptr, 0, nullptr);
        return true;
    }
    if (args.size() == 1 && args[0] == "list") {
        auto list = services::state::svListFeatures();
        for (std::size_t i = 0; i < list->size(); ++i) {
            io.out << fl::i18n::to_string(matrix::get_ustring(list->get(i, 0))) << ' '
                   << oxGetScalar(list->get(i, 1)) << ' ' << oxGetScalar(list->get(i, 4)) << '\n';
        }
        io.out.flush();
        return true;
    }
    return host::runFeatureCommand(args, io);
}

const host::CommandRegistration registration("feature", featureCommand);

}  // namespace
