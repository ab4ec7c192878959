// The text services' answer to the sign line's stop question (see
// services/io/vocabulary/display_queries.hpp), installed when the library
// loads.

#include <services/io/text/host_hooks.hpp>

#include "services/io/vocabulary/display_queries.hpp"

namespace {

[[maybe_unused]] const bool kInstalled =
    (services::io::installDisplayStopPrinting(&ioStopPrinting), true);

}  // namespace
