#include "services/io/text/window_metrics.hpp"

#include <services/io/settings/CmdWinSettings.hpp>
#include <services/io/settings/display_settings.hpp>

#include "services/io/settings/count_builtin.hpp"

namespace services::io::detail {

// The text services read the machine's command-window settings on every
// call: nothing but the tab size is cached.
unsigned textWindowColumns() {
    return static_cast<unsigned>(getCmdWinSettings()->getActualNumColumns());
}

unsigned textWindowRows() {
    return static_cast<unsigned>(ioGetNumWindowRows());
}

bool textUse80Columns() {
    return getCmdWinSettings()->getUse80Columns();
}

std::uint64_t textTabSize() {
    return getCachedTabSize();
}

}  // namespace services::io::detail
