// The settings' answer to the value writers' true/false question (see
// services/io/vocabulary/display_queries.hpp), installed when the library
// loads.

#include <services/io/settings/CmdWinSettings.hpp>

#include "services/io/vocabulary/display_queries.hpp"

namespace {

bool readUseTrueFalse() {
    return services::io::getCmdWinSettings()->getUseTrueFalse();
}

[[maybe_unused]] const bool kInstalled =
    (services::io::installDisplayUseTrueFalse(&readUseTrueFalse), true);

}  // namespace
