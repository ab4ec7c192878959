// The program mode's answer to the sink handle's standalone question (see
// services/io/streams/standalone_mode.hpp), installed when the library loads.

#include <services/state/modes.hpp>

#include "services/io/streams/standalone_mode.hpp"

namespace {

[[maybe_unused]] const bool kInstalled =
    (services::io::installStandaloneMode(&svIsStandaloneMode), true);

}  // namespace
